/*
 * Fills a small disk and then runs the table export, the table backup and the settings dialog
 * against it, checking that a failed write is reported and leaves nothing half done. Each test
 * sets up a FullFolder, calls fill() to take away the free space, scripts the boxes the command
 * will raise, runs the command and calls release() before looking at the result. Files that must
 * survive are made before fill(), because after it there is no room to make them. One
 * WindowFixture serves the tests and gets a new folder before each of them.
 */
#include "app/config_dialog_flow.h"
#include "app/config_utils.h"
#include "app/main_window.h"
#include "exchange/python_run.h"
#include "product_table/columns.h"
#include "purchase/table_backup.h"
#include "support/full_folder.h"
#include "support/scripted_prompts.h"
#include "support/test_registry.h"
#include "window_fixture.h"

#include <QDir>
#include <QTest>

using namespace taldor;
using taldor::testing::FullFolder;
using taldor::testing::run_python;
using taldor::testing::ScriptedPrompts;
using taldor::testing::table;
using taldor::testing::WindowFixture;
using OrderedJson = nlohmann::ordered_json;

namespace {

// The index goes into both the name and the quantity: rows_named("Кеды", 3) gives "Кеды 0", "Кеды
// 1" and "Кеды 2" with quantities 1, 2 and 3. The first name in a file therefore tells which table
// it was written from.
std::vector<OrderedJson> rows_named(const char* name, int count) {
    std::vector<OrderedJson> rows;
    for (int index = 0; index < count; ++index) {
        OrderedJson row;
        row["name"] = std::string(name) + " " + std::to_string(index);
        row["quantity"] = 1.0 + index;
        row["cost"] = 10.0;
        row["price"] = 15.0;
        rows.push_back(row);
    }
    return rows;
}

// What python3 prints for the first product name in the file: the JSON parser, or openpyxl for
// a workbook (the name is in the second column of the second line).
QString first_name_read_by_python(const QString& path) {
    // The path is passed as an argument and read from sys.argv[1], so it needs no quoting inside
    // the script. Any suffix other than .xlsx is read as JSON.
    const char* script = path.endsWith(".xlsx")
                             ? "import openpyxl, sys\n"
                               "sheet = openpyxl.load_workbook(sys.argv[1]).active\n"
                               "print(sheet.cell(row=2, column=2).value)\n"
                             : "import json, sys\n"
                               "print(json.load(open(sys.argv[1], encoding='utf-8'))[0]['name'])\n";
    return QString::fromUtf8(run_python({"-c", script, path})).trimmed();
}

// Checks the text of a box about a write onto the full folder: it names the system's reason
// when the disk is really full (a file size limit can hit the scratch file of a workbook first,
// whose writer has reasons of its own).
bool names_the_reason(const QString& text, const FullFolder& folder) {
    // The fixed text can be demanded only here; for the other ways of limiting the folder, any
    // text that is not blank passes.
    if (folder.way() == QStringLiteral("tmpfs")) {
        return text.contains(QStringLiteral("No space left on device"));
    }
    return !text.trimmed().isEmpty();
}

} // namespace

// The commands that write a file the user chose or relies on, onto a disk with 4 KB free (or no
// room): the box says the write failed and why, and the earlier file is kept byte for byte and
// still opens in a real reader.
class FullDiskWritesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void exportOntoAFullDiskKeepsTheEarlierFile_data();
    void exportOntoAFullDiskKeepsTheEarlierFile();
    void backupOntoAFullDiskIsReportedAndLeavesNoFile();
    void settingsOntoAFullDiskKeepTheEarlierConfig();

private:
    WindowFixture m_fixture;
};

// Runs once before the tests. Qt Test runs none of them if this check fails, so a service that did
// not start gives one clear error.
void FullDiskWritesTest::initTestCase() {
    QVERIFY2(m_fixture.service_running(), qPrintable(m_fixture.service_error()));
}

// Qt Test calls this before each data row too, so the JSON and Excel exports do not share a
// fixture folder.
void FullDiskWritesTest::init() {
    m_fixture.new_folder();
}

void FullDiskWritesTest::exportOntoAFullDiskKeepsTheEarlierFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("failed_title");
    // The two commands title their failure boxes differently, so the expected title travels with
    // the file name.
    QTest::newRow("Экспорт JSON") << "products.json"
                                  << "Export Failed";
    QTest::newRow("Экспорт Excel") << "products.xlsx"
                                   << "Экспорт Excel";
}

void FullDiskWritesTest::exportOntoAFullDiskKeepsTheEarlierFile() {
    QFETCH(QString, file);
    QFETCH(QString, failed_title);
    const bool workbook = file.endsWith(".xlsx");
    auto window = m_fixture.open_window();
    // Takes the prompts as an argument because the successful and the failing export each have
    // their own script.
    const auto run_export = [&](ScriptedPrompts& prompts) {
        workbook ? window->export_excel() : window->export_json();
        TALDOR_VERIFY_ALL_ANSWERED(prompts);
    };
    FullFolder folder;
    const QString path = folder.file(file);
    table(*window)->replace_with_dicts(rows_named("Кеды", 3));
    {
        // The block ends this script before the second one is created for the failing export.
        ScriptedPrompts prompts;
        prompts.expect_file(PromptKind::SaveFile, path);
        // Only the Excel export confirms success with a box.
        if (workbook) {
            prompts.expect_information(); // "Файл сохранён: …"
        }
        run_export(prompts);
    }
    const QByteArray earlier = folder.read(file);
    // Two empty reads would compare equal further down, so the first export must have left real
    // content.
    QVERIFY(!earlier.isEmpty());

    // Other names and ten times as many rows, so a file replaced even in part would differ from
    // the earlier bytes.
    table(*window)->replace_with_dicts(rows_named("Туфли", 30));
    QVERIFY2(folder.fill(4096), qPrintable(folder.error()));
    ScriptedPrompts prompts;
    prompts.expect_file(PromptKind::SaveFile, path).expect_critical();
    run_export(prompts);
    folder.release();
    QCOMPARE(prompts.recorded().last().title, failed_title);
    QVERIFY2(names_the_reason(prompts.recorded().last().text, folder),
             qPrintable(prompts.recorded().last().text));
    QCOMPARE(folder.read(file), earlier);
    // A scratch or partial file left beside the target would show up as a second entry.
    QCOMPARE(folder.entries(), QStringList{file});
    // "Туфли 0" here would mean that the failed export had replaced the file.
    QCOMPARE(first_name_read_by_python(path), QStringLiteral("Кеды 0"));
}

void FullDiskWritesTest::backupOntoAFullDiskIsReportedAndLeavesNoFile() {
    auto window = m_fixture.open_window();
    table(*window)->replace_with_dicts(rows_named("Кеды", 30));
    FullFolder folder;
    // Made while there is still room, so the failure under test comes from writing the backup and
    // not from creating its folder.
    QVERIFY(QDir(folder.path()).mkdir("backups"));
    QVERIFY2(folder.fill(4096), qPrintable(folder.error()));
    ScriptedPrompts prompts;
    prompts.expect_warning();
    const QString written = backup_table(window.get(), *table(*window), folder.path(), "before_upload");
    folder.release();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);
    // An empty path is how the caller learns that there is no backup.
    QCOMPARE(written, QString());
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Резервная копия"));
    const QString text = prompts.recorded().last().text;
    QVERIFY2(text.startsWith("Не удалось сохранить резервную копию: "), qPrintable(text));
    QVERIFY2(names_the_reason(text, folder), qPrintable(text));
    // Hidden entries are listed as well, so a leftover scratch file with a leading dot is also
    // caught.
    QCOMPARE(QDir(folder.file("backups")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void FullDiskWritesTest::settingsOntoAFullDiskKeepTheEarlierConfig() {
    FullFolder folder;
    const QString path = folder.file("config.ini");
    // The extra section stands for text the user added by hand, which must outlive a failed save.
    folder.write("config.ini", m_fixture.folder().read("config.ini") + "\n[mine]\nkeep = да\n");
    const ConfigDict config = load_or_create_config(path);
    // Read after the load, so a change made by loading itself is not blamed on the dialog.
    const QByteArray earlier = folder.read("config.ini");
    QVERIFY(earlier.contains("keep = да"));
    // No bytes are left at all here, since a file as small as the settings could fit into 4096.
    QVERIFY2(folder.fill(0), qPrintable(folder.error()));
    ScriptedPrompts prompts;
    // The dialog is accepted without edits; the warning then comes from the save that follows.
    prompts.expect_dialog([](QDialog&) { return int(QDialog::Accepted); }).expect_warning();
    const std::optional<AcceptedSettings> accepted = run_config_dialog(nullptr, config, path);
    folder.release();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);
    // Although the dialog was accepted, settings that could not be saved are not handed back to
    // the caller.
    QVERIFY(!accepted);
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Конфигурация"));
    const QString text = prompts.recorded().last().text;
    QVERIFY2(text.startsWith("Не удалось сохранить настройки: не удалось записать файл " + path + ": "),
             qPrintable(text));
    QVERIFY2(names_the_reason(text, folder), qPrintable(text));
    QCOMPARE(folder.read("config.ini"), earlier);
    QCOMPARE(folder.entries(), QStringList{"config.ini"});
}

// The .moc included below holds the meta-object code for the Q_OBJECT class; it is needed because
// the class is defined in a .cpp and not in a header.
TALDOR_REGISTER_TEST(FullDiskWritesTest);
#include "full_disk_test.moc"
