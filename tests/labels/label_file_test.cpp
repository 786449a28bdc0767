/*
 * Checks where a label file ends up and which bytes reach the disk, working on real files in a
 * temporary folder. A test takes its PrintingSettings from settings_in, fills in the settings it
 * is about, asks printing_output_path for the path and, where content matters, passes that path to
 * write_label_file and reads the file back. Expected content is built by text_lines as raw bytes,
 * so encoding and line ends are compared as well as the text. Failures are expected as
 * LabelFileError with a message that is not blank.
 */
#include "label_metatypes.h"
#include "labels/label_file.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace taldor;
using taldor::testing::TempFolder;

// Where the label files go and their exact bytes.
class LabelFileTest : public QObject {
    Q_OBJECT

private slots:
    void outputPath_data();
    void outputPath();
    void unusableOutputFolderFails();
    void noTemplateBothKindsShareTheFixedFile();
    void exactBytes();
    void unwritableFileFails();
    void uploadFileByQuantityAndFixedCount_data();
    void uploadFileByQuantityAndFixedCount();
};

namespace {

// Kept as bytes because files are read back raw. The writer has to use the platform's line end, so
// a fixed "\n" here would make the comparisons fail on Windows.
const QByteArray NL =
#ifdef Q_OS_WIN
    "\r\n";
#else
    "\n";
#endif

// The lines, each with the platform's line end.
QByteArray text_lines(const QList<QByteArray>& lines) {
    // The last line gets a line end too, so {"a", "b"} gives "a\nb\n" outside Windows. An empty
    // list gives no bytes, which uploadFileByQuantityAndFixedCount relies on for a row with zero
    // copies.
    QByteArray text;
    for (const QByteArray& line : lines) {
        text += line + NL;
    }
    return text;
}

// "{tmp}" in a setting or an expected path stands for the test's folder; config.ini lives in
// its subfolder "config".
QString in_folder(QString text, const TempFolder& folder) {
    // The text is taken by value because replace changes it in place. A text without the marker,
    // such as an empty or blank setting, comes back as it was.
    return text.replace("{tmp}", folder.path());
}

// The settings not set here keep their defaults, so a test shows just the values it depends on.
// The config folder is created before a path is computed, so files that fall back to it find it in
// place.
PrintingSettings settings_in(const TempFolder& folder) {
    PrintingSettings settings;
    settings.config_dir = folder.file("config");
    QDir().mkpath(settings.config_dir);
    return settings;
}

} // namespace

void LabelFileTest::outputPath_data() {
    QTest::addColumn<QString>("template_path");
    QTest::addColumn<QString>("template_price_path");
    QTest::addColumn<QString>("output_folder");
    QTest::addColumn<QString>("label_file_path");
    QTest::addColumn<LabelKind>("kind");
    QTest::addColumn<QString>("expected");

    // Neither "out" nor "out/labels" exists beforehand; outputPath checks that asking for the path
    // has created both. The file takes the template's base name with the extension changed to csv.
    QTest::newRow("item template into a new nested folder")
        << "/opt/printer/Ценник.lbl"
        << ""
        << "{tmp}/out/labels"
        << "" << LabelKind::Item << "{tmp}/out/labels/Ценник.csv";
    // An empty template_price_path makes the price kind fall back to template_path.
    QTest::newRow("price kind with only template_path") << "/opt/printer/Ценник.lbl"
                                                        << ""
                                                        << "{tmp}/out"
                                                        << "" << LabelKind::Price << "{tmp}/out/Ценник.csv";
    // Only the file name of the template matters: its folder "D:/Шаблоны" is dropped and the file
    // still goes to the output folder.
    QTest::newRow("price kind with its own template") << "Ценник.lbl"
                                                      << "D:/Шаблоны/Переоценка.btw"
                                                      << "{tmp}/out"
                                                      << "" << LabelKind::Price << "{tmp}/out/Переоценка.csv";
    QTest::newRow("item kind ignores the price template") << "Ценник.lbl"
                                                          << "Переоценка.btw"
                                                          << "{tmp}/out"
                                                          << "" << LabelKind::Item << "{tmp}/out/Ценник.csv";
    // The blanks around the template name are trimmed, and an output folder made of blanks counts
    // as not set, so the file goes to the config folder.
    QTest::newRow("template without output folder: beside config")
        << " Ценник.lbl "
        << ""
        << "  "
        << "" << LabelKind::Item << "{tmp}/config/Ценник.csv";
    // Cutting at the first dot instead would give tag.csv, and templates such as tag.v1 and tag.v2
    // would share one file.
    QTest::newRow("only the last extension goes") << "labels/tag.v2.lbl"
                                                  << ""
                                                  << "{tmp}/out"
                                                  << "" << LabelKind::Item << "{tmp}/out/tag.v2.csv";
    QTest::newRow("template without extension") << "tag"
                                                << ""
                                                << "{tmp}/out"
                                                << "" << LabelKind::Price << "{tmp}/out/tag.csv";
    // The output folder is set here but has no effect: without a template the fixed file stays
    // beside the config.
    QTest::newRow("no template: label.dat beside config")
        << ""
        << ""
        << "{tmp}/out"
        << "" << LabelKind::Price << "{tmp}/config/label.dat";
    QTest::newRow("blank template counts as none") << "   "
                                                   << " "
                                                   << "{tmp}/out"
                                                   << "" << LabelKind::Item << "{tmp}/config/label.dat";
    QTest::newRow("no template: configured file, its folder created")
        << ""
        << ""
        << ""
        << "{tmp}/spool/new/labels.dat" << LabelKind::Item << "{tmp}/spool/new/labels.dat";
}

void LabelFileTest::outputPath() {
    QFETCH(QString, template_path);
    QFETCH(QString, template_price_path);
    QFETCH(QString, output_folder);
    QFETCH(QString, label_file_path);
    QFETCH(LabelKind, kind);
    QFETCH(QString, expected);
    // The slot runs once per table row, so each row gets a new folder. Folders created for an
    // earlier row therefore can't satisfy the existence check below.
    const TempFolder folder;
    PrintingSettings settings = settings_in(folder);
    settings.template_path = template_path;
    settings.template_price_path = template_price_path;
    settings.output_folder = in_folder(output_folder, folder);
    settings.label_file_path = in_folder(label_file_path, folder);

    const QString path = printing_output_path(settings, kind);
    // cleanPath evens out doubled separators and dot parts in the result, so the location is
    // compared and not its spelling. The expected side is not cleaned, so the rows must spell
    // their paths in the clean form.
    QCOMPARE(QDir::cleanPath(path), in_folder(expected, folder));
    // Only the folder has to exist at this point, as nothing has been written yet.
    QVERIFY2(QFileInfo(path).absoluteDir().exists(), qPrintable(path));
}

void LabelFileTest::unusableOutputFolderFails() {
    const TempFolder folder;
    // A plain file in the place of a parent folder makes it impossible to create "taken/labels",
    // with no need to change permissions.
    folder.write("taken", "a file, not a folder");
    PrintingSettings settings = settings_in(folder);
    settings.template_path = "Ценник.lbl";
    settings.output_folder = folder.file("taken/labels");
    try {
        printing_output_path(settings, LabelKind::Item);
        QFAIL("a folder under a file was accepted");
    } catch (const LabelFileError& error) {
        // The wording is left open; the message must only be present and is read as UTF-8.
        QVERIFY(!QString::fromUtf8(error.what()).trimmed().isEmpty());
    }
    // Without a template the same folder trouble surfaces only on writing.
    settings.template_path.clear();
    // This path is compared without cleanPath, so the configured text must come back exactly, even
    // though its folder can't be created.
    settings.label_file_path = folder.file("taken/labels/label.dat");
    QCOMPARE(printing_output_path(settings, LabelKind::Item), settings.label_file_path);
    QVERIFY_THROWS_EXCEPTION(LabelFileError, write_label_file(settings.label_file_path, LabelKind::Item, {}));
}

void LabelFileTest::noTemplateBothKindsShareTheFixedFile() {
    const TempFolder folder;
    const PrintingSettings settings = settings_in(folder);
    const QString item_path = printing_output_path(settings, LabelKind::Item);
    const QString price_path = printing_output_path(settings, LabelKind::Price);
    QCOMPARE(item_path, price_path);

    // The data lines follow the column order of their kind. Here "a,1,,,,,,0" is name a, price 1,
    // old price 0; the price line "b,,,,,,0,2" further down is name b, old price 0, price 2. As
    // both go to one file, the second write has to replace the header as well as the data.
    write_label_file(item_path, LabelKind::Item, {"a,1,,,,,,0"});
    QCOMPARE(folder.read("config/label.dat"),
             text_lines({"name,price,articul,code,barcode,size,color,old_price", "a,1,,,,,,0"}));
    write_label_file(price_path, LabelKind::Price, {"b,,,,,,0,2"});
    QCOMPARE(folder.read("config/label.dat"),
             text_lines({"name,articul,code,barcode,size,color,old_price,price", "b,,,,,,0,2"}));
}

void LabelFileTest::exactBytes() {
    const TempFolder folder;
    const QString path = folder.file("new/Ценник.csv");
    // Earlier, longer content is replaced as a whole.
    QDir().mkpath(folder.file("new"));
    // The new content is much shorter than 500 bytes, so a write that did not cut the old file
    // would leave a tail of x.
    folder.write("new/Ценник.csv", QByteArray(500, 'x'));

    // The \n sits in a raw string, so the JSON parser turns it into a real line break, which the
    // label line must then replace with a space. There is no base_barcode, so the barcode is the
    // first of the list, 2000.
    const nlohmann::json fetched = nlohmann::json::parse(
        R"({"price": 99.9, "item": {"name": "Платье\nлетнее", "articul": "П-1", "barcode_list": "2000,3000"}})");
    // The optional is dereferenced unchecked, which needs an entry that gives a line; a record
    // with an item does.
    const QString line = *fetched_label_line(fetched, LabelKind::Item, 120.0, 2);
    write_label_file(path, LabelKind::Item, single_label_lines(line, 2));

    const QByteArray data_line = "Платье летнее,99.90,П-1,,2000,,,120.00";
    const QByteArray expected =
        text_lines({"name,price,articul,code,barcode,size,color,old_price", data_line, data_line});
    const QByteArray bytes = folder.read("new/Ценник.csv");
    QCOMPARE(bytes, expected);
    // A byte order mark would become part of the first column name for a reader that does not
    // expect one.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith(text_lines({data_line})));
}

void LabelFileTest::unwritableFileFails() {
    const TempFolder folder;
    // A folder already standing at the target path can't be opened as a file for writing.
    QDir().mkpath(folder.file("a_folder"));
    try {
        write_label_file(folder.file("a_folder"), LabelKind::Item, {"x"});
        QFAIL("a folder was written as a label file");
    } catch (const LabelFileError& error) {
        QVERIFY(!QString::fromUtf8(error.what()).trimmed().isEmpty());
    }
}

void LabelFileTest::uploadFileByQuantityAndFixedCount_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<int>>("copies");
    // The quantities below are 3.0, 0.5 and 2.7. The fraction is cut, not rounded, which gives 3,
    // 0 and 2 copies.
    QTest::newRow("by quantity") << "by_qty" << QList<int>{3, 0, 2};
    QTest::newRow("fixed 2") << "fixed" << QList<int>{2, 2, 2};
}

void LabelFileTest::uploadFileByQuantityAndFixedCount() {
    QFETCH(QString, mode);
    QFETCH(QList<int>, copies);
    const TempFolder folder;
    PrintingSettings settings = settings_in(folder);
    settings.label_count_mode = mode;
    // Set for both modes, to show that counting by quantity ignores it.
    settings.label_count_n = "2";
    settings.template_path = "Ценник.lbl";
    settings.template_price_path = "Переоценка.lbl"; // never used by the upload
    const LabelCount count = label_count_from_settings(settings);

    const nlohmann::ordered_json rows = nlohmann::ordered_json::parse(R"([
        {"name": "A", "quantity": 3.0, "price": 10.0, "barcode": "1", "code": "a"},
        {"name": "B", "quantity": 0.5, "price": 20.0, "barcode": "2", "code": "b"},
        {"name": "C", "quantity": 2.7, "price": 30.0, "barcode": "3", "code": "c"}])");
    QStringList lines;
    for (const nlohmann::ordered_json& row : rows) {
        // No code was fetched, so the row's own code is used; zero decimals turn 10.0 into "10".
        const QString line = upload_label_line(row, {}, 0);
        for (int i = 0; i < label_copies_for_row(count, row["quantity"].get<double>()); ++i) {
            lines << line;
        }
    }
    const QString path = printing_output_path(settings, LabelKind::Item);
    write_label_file(path, LabelKind::Item, lines);

    QCOMPARE(QFileInfo(path).fileName(), QString("Ценник.csv"));
    const QByteArray written = folder.read("config/Ценник.csv");
    // By quantity the file holds the header, A three times and C twice; B has zero copies and adds
    // nothing.
    QByteArray expected = text_lines({"name,price,articul,code,barcode,size,color,old_price"});
    const QList<QByteArray> row_lines{"A,10,,a,1,,,", "B,20,,b,2,,,", "C,30,,c,3,,,"};
    for (qsizetype row = 0; row < row_lines.size(); ++row) {
        expected += text_lines(QList<QByteArray>(copies[row], row_lines[row]));
    }
    QCOMPARE(written, expected);
}

TALDOR_REGISTER_TEST(LabelFileTest);
#include "label_file_test.moc"
