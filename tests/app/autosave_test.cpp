/*
 * Tests the autosaving of the working table through real main windows, each test in a fresh folder
 * with a fixed clock. A test changes the table, drives the save by hand, by closing the window or
 * by letting the timer run out, and then reads autosave.json back from disk or opens another
 * window to see what is restored. Background writes have to be waited for before the file is read.
 * The last test starts from files that cannot be restored and follows where they go.
 */
#include "app/main_window.h"
#include "common/clock.h"
#include "common/logging.h"
#include "exchange/table_autosave.h"
#include "exchange/table_file.h"
#include "product_table/columns.h"
#include "support/scripted_prompts.h"
#include "support/test_registry.h"
#include "window_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

using namespace taldor;
using taldor::testing::ScriptedPrompts;
using taldor::testing::table;
using taldor::testing::WindowFixture;
using OrderedJson = nlohmann::ordered_json;
using Rows = std::vector<OrderedJson>;

namespace {

// Rows with different sets of members: the first has no id, the third has neither price nor
// barcode, and the second is empty. This shows that gaps survive a save and a restore.
Rows three_rows() {
    Rows rows;
    OrderedJson first;
    first["name"] = "Кеды белые";
    first["quantity"] = 2.0;
    first["cost"] = 100.5;
    first["price"] = 150.0;
    first["barcode"] = "4600000000011";
    rows.push_back(first);
    rows.push_back(OrderedJson::object()); // a blank row in the middle stays
    OrderedJson third;
    third["name"] = "Туфли";
    third["quantity"] = 1.25;
    third["cost"] = 40.0;
    third["id"] = "9f1c";
    rows.push_back(third);
    return rows;
}

// The reference is valid only as long as the window lives.
TableAutosave& autosave(MainWindow& window) {
    return *window.test_view().autosave;
}

enum class Change { EditCell, AddRow, RemoveRow, ReplaceRows, ClearTable };

} // namespace

// Lets QTest carry the enum in a data column and QFETCH read it. The macro has to stand at global
// scope, outside the namespace.
Q_DECLARE_METATYPE(Change)

// The working table kept in autosave.json beside config.ini: saved a moment after each change
// (the tests drive the timer's work themselves) and when the window closes, restored at start.
class TableAutosaveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsSurviveTheWindow_data();
    void rowsSurviveTheWindow();
    void aChangeIsSavedAMomentLater_data();
    void aChangeIsSavedAMomentLater();
    void aChangeDuringAWriteIsWrittenAfterIt();
    void aStreamOfChangesIsSavedByTheDeadline();
    void clearedTableStartsWithTheBlankRow();
    void damagedAutosaveIsSetAside_data();
    void damagedAutosaveIsSetAside();

private:
    // Reads the disk on each call, so two calls around a save can differ.
    Rows saved_rows() const { return read_table_file(autosave_file()); }
    QString autosave_file() const { return m_fixture.file("autosave.json"); }

    // Shared by all tests of the class; init gives it a new folder before each of them.
    WindowFixture m_fixture;
};

void TableAutosaveTest::initTestCase() {
    QVERIFY2(m_fixture.service_running(), qPrintable(m_fixture.service_error()));
}

void TableAutosaveTest::init() {
    // A new folder keeps the autosave of one test from being restored in the next.
    m_fixture.new_folder();
    // The fixed moment makes the name of a set-aside file predictable.
    set_fixed_now_for_tests(QDateTime(QDate(2025, 3, 12), QTime(14, 30, 5)));
}

void TableAutosaveTest::cleanup() {
    // Runs after a failed test as well, so neither the fixed time nor an open log reaches the next
    // one.
    set_fixed_now_for_tests(std::nullopt);
    shutdown_logging();
}

void TableAutosaveTest::rowsSurviveTheWindow_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("window closed") << true;
    // the program ends without closing it, e.g. when the application quits
    QTest::newRow("window destroyed with a save due") << false;
}

void TableAutosaveTest::rowsSurviveTheWindow() {
    QFETCH(bool, close);
    Rows before;
    {
        auto window = m_fixture.open_window();
        QCOMPARE(autosave(*window).path(), autosave_file());
        table(*window)->replace_with_dicts(three_rows());
        // Taken back from the table rather than from three_rows(), because the table adds values
        // of its own, such as the computed cost amount.
        before = table(*window)->rows_as_dicts();
        // The change has only scheduled a save; no file exists yet.
        QVERIFY(autosave(*window).is_pending());
        QVERIFY(!QFile::exists(autosave_file()));
        if (close) {
            window->close();
            // Closing writes at once and leaves nothing due.
            QVERIFY(!autosave(*window).is_pending());
            QVERIFY(saved_rows() == before);
        }
    }
    // The window is gone by now. In the second data row this is the first look at the file, so the
    // write must have come from the destruction.
    QVERIFY(saved_rows() == before);
    auto reopened = m_fixture.open_window();
    QCOMPARE(table(*reopened)->rowCount(), 3);
    QVERIFY(table(*reopened)->rows_as_dicts() == before);
    // 2 × 100.5 = 201.0; the amount is not among the values of three_rows().
    QCOMPARE(table(*reopened)->get_number(0, COL_COST_AMOUNT), 201.0);
}

void TableAutosaveTest::aChangeIsSavedAMomentLater_data() {
    QTest::addColumn<Change>("change");
    QTest::newRow("cell edited") << Change::EditCell;
    QTest::newRow("row added") << Change::AddRow;
    QTest::newRow("row removed") << Change::RemoveRow;
    QTest::newRow("rows replaced") << Change::ReplaceRows;
    QTest::newRow("table cleared") << Change::ClearTable;
}

void TableAutosaveTest::aChangeIsSavedAMomentLater() {
    QFETCH(Change, change);
    auto window = m_fixture.open_window();
    ProductTable* grid = table(*window);
    TableAutosave& saver = autosave(*window);
    grid->replace_with_dicts(three_rows());
    // Sets a known state on disk with nothing pending, so that what follows is due to the one
    // change under test.
    QVERIFY(saver.save_now());
    const Rows before = saved_rows();
    QCOMPARE(before.size(), size_t(3));
    QVERIFY(!saver.is_pending());

    switch (change) {
    case Change::EditCell:
        // Fills in the blank middle row.
        grid->set_text(1, COL_NAME, QStringLiteral("Сапоги"));
        break;
    case Change::AddRow:
        grid->add_empty_row();
        break;
    case Change::RemoveRow:
        grid->remove_rows({0});
        break;
    case Change::ReplaceRows:
        // Leaves just the last of the three rows.
        grid->replace_with_dicts(Rows{three_rows().back()});
        break;
    case Change::ClearTable: {
        ScriptedPrompts prompts;
        // Clearing goes through the window's own handler, which asks for confirmation and then
        // reports; both boxes need a scripted answer.
        prompts.expect_question(QMessageBox::Yes).expect_information();
        window->_on_clear_table_requested();
        TALDOR_VERIFY_ALL_ANSWERED(prompts);
        break;
    }
    }
    // a save is due in a few seconds; nothing is written before
    QVERIFY(saver.is_pending());
    QVERIFY(saver.timer()->isSingleShot());
    QCOMPARE(saver.timer()->interval(), TableAutosave::AUTOSAVE_DELAY_MS);
    // The file still holds the old rows, so the change was not written straight away.
    QVERIFY(saved_rows() == before);

    // Does the timer's work without waiting the delay out; the write has to finish before the file
    // is read.
    saver.save_in_background();
    saver.wait_for_write();
    QVERIFY(!saver.is_pending());
    // A cleared table still shows a blank row but is saved as no rows at all.
    const Rows expected = change == Change::ClearTable ? Rows{} : grid->rows_as_dicts();
    // Makes sure the change had an effect; otherwise a file left as it was would pass the next
    // check.
    QVERIFY(expected != before);
    QVERIFY(saved_rows() == expected);

    // the next start (here while this window is still open) finds the same table
    auto next = m_fixture.open_window();
    // Holds for the cleared table too: an empty file of rows opens with the same single blank row.
    QVERIFY(table(*next)->rows_as_dicts() == grid->rows_as_dicts());
}

void TableAutosaveTest::aChangeDuringAWriteIsWrittenAfterIt() {
    auto window = m_fixture.open_window();
    ProductTable* grid = table(*window);
    TableAutosave& saver = autosave(*window);
    Rows many;
    // Many rows make the first write long enough that the second save is likely to meet it.
    for (int index = 0; index < 3000; ++index) {
        OrderedJson row;
        row["name"] = "Товар " + std::to_string(index);
        row["quantity"] = 1.0;
        many.push_back(row);
    }
    grid->replace_with_dicts(many);
    saver.save_in_background();
    // the first write may still run: this change must not be lost either way
    grid->set_text(2999, COL_NAME, QStringLiteral("Последний"));
    // Asked for while the first write may be running. Waiting must cover both, or the last name
    // would be missing from the file.
    saver.save_in_background();
    saver.wait_for_write();
    QVERIFY(!saver.is_pending());
    const Rows saved = saved_rows();
    QCOMPARE(saved.size(), size_t(3000));
    QCOMPARE(saved.back()["name"].get<std::string>(), std::string("Последний"));
}

void TableAutosaveTest::aStreamOfChangesIsSavedByTheDeadline() {
    auto window = m_fixture.open_window();
    ProductTable* grid = table(*window);
    TableAutosave& saver = autosave(*window);
    qint64 now = 50000;
    // Replaces the saver's time source, so the steps below pass without real waiting.
    saver.set_clock([&now] { return now; });
    grid->replace_with_dicts(three_rows());
    QVERIFY(saver.save_now());
    QVERIFY(!saver.is_pending());

    // a scan every 700 ms: the deadline stays 3 s after the first of them
    struct Step {
        qint64 at;
        int left;
    };
    // Each step gives the time of a scan and what is then left of 3000 ms: at 700 it is 2300, at
    // 2800 it is 200. A save that waited for a pause would show 3000 every time.
    const Step stream[] = {{0, 3000}, {700, 2300}, {1400, 1600}, {2100, 900}, {2800, 200}, {3000, 0}};
    int scanned = 0;
    for (const Step& step : stream) {
        now = 50000 + step.at;
        grid->add_empty_row();
        // Adding the row and naming it are two changes at the same moment; both leave the deadline
        // where it was.
        grid->set_text(grid->rowCount() - 1, COL_NAME, QStringLiteral("Скан %1").arg(++scanned));
        QVERIFY(saver.timer()->isActive());
        QCOMPARE(saver.timer()->interval(), step.left);
    }
    // at the deadline the timer runs out at once and writes every scan so far
    const Rows expected = grid->rows_as_dicts();
    // The interval is now 0, but the timer fires only from the event loop, which this macro keeps
    // running.
    QTRY_VERIFY(!saver.timer()->isActive());
    saver.wait_for_write();
    QVERIFY(!saver.is_pending());
    QVERIFY(saved_rows() == expected);
    // Six steps, so the last name carries the number 6.
    QCOMPARE(saved_rows().back()["name"].get<std::string>(), std::string("Скан 6"));

    // the next change after a save sets a new deadline of its own
    now += 100;
    grid->set_text(0, COL_NAME, QStringLiteral("После сохранения"));
    // The full delay again: the finished save has ended the old deadline, and the file does not
    // change yet.
    QCOMPARE(saver.timer()->interval(), TableAutosave::AUTOSAVE_DELAY_MS);
    QVERIFY(saved_rows() == expected);
}

void TableAutosaveTest::clearedTableStartsWithTheBlankRow() {
    {
        auto window = m_fixture.open_window();
        table(*window)->replace_with_dicts(three_rows());
        window->close();
    }
    {
        auto window = m_fixture.open_window();
        // Confirms that there was something to clear, restored from the first window's save.
        QCOMPARE(table(*window)->rowCount(), 3);
        ScriptedPrompts prompts;
        prompts.expect_question(QMessageBox::Yes).expect_information();
        window->_on_clear_table_requested();
        TALDOR_VERIFY_ALL_ANSWERED(prompts);
        window->close();
    }
    // nothing to restore: an empty array
    QCOMPARE(m_fixture.folder().read("autosave.json"), QByteArray("[]"));
    auto window = m_fixture.open_window();
    // The empty array opens as one blank row, not as a table without rows.
    QCOMPARE(table(*window)->rowCount(), 1);
    QVERIFY(table(*window)->get_text(0, COL_NAME).isEmpty());
    QCOMPARE(table(*window)->get_number(0, COL_QTY), 0.0);
}

void TableAutosaveTest::damagedAutosaveIsSetAside_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut off") << QByteArray("[\n  {\n    \"name\": \"Кеды");
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once.
    QTest::newRow("not JSON") << QByteArray("\x00\x01garbage", 9);
    // An empty file counts as damaged, unlike "[]", which is a valid empty table.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("object instead of array") << QByteArray(R"({"name": "Кеды"})");
    QTest::newRow("nested 100,000 deep") << QByteArray(100000, '[') + QByteArray(100000, ']');
    // Well-formed JSON of the right shape, refused for the 40,000 characters in one cell.
    QTest::newRow("a cell longer than a cell may be") << "[{\"name\": \"" + QByteArray(40000, 'x') + "\"}]";
}

void TableAutosaveTest::damagedAutosaveIsSetAside() {
    QFETCH(QByteArray, content);
    // Logging has to be on before the window opens, as the warning is written during the restore.
    setup_logging(m_fixture.file("log.txt"));
    m_fixture.folder().write("autosave.json", content);
    // The stamp is the time fixed in init, 2025-03-12 14:30:05.
    const QString aside = QStringLiteral("autosave.damaged-20250312-143005.json");
    {
        auto window = m_fixture.open_window();
        QCOMPARE(table(*window)->rowCount(), 1);
        QVERIFY(table(*window)->get_text(0, COL_NAME).isEmpty());
        // The damaged file has been moved, not copied, so its old name is free for the next save.
        QVERIFY(!QFile::exists(autosave_file()));
        QCOMPARE(m_fixture.folder().read(aside), content);
        // the program goes on saving; the damaged copy stays as it was
        table(*window)->replace_with_dicts(three_rows());
        window->close();
        QCOMPARE(saved_rows().size(), size_t(3));
        QCOMPARE(m_fixture.folder().read(aside), content);
    }
    const QString log = QString::fromUtf8(m_fixture.folder().read("log.txt"));
    QVERIFY2(log.contains("[WARNING]") && log.contains(aside), qPrintable(log));

    // damaged again within the same second: the first copy is not overwritten
    m_fixture.folder().write("autosave.json", "[");
    auto window = m_fixture.open_window();
    QCOMPARE(table(*window)->rowCount(), 1);
    QCOMPARE(m_fixture.folder().read(aside), content);
    // The clock still stands at the same second, so the second copy would get the same name; it
    // takes the suffix "-2" instead.
    QCOMPARE(m_fixture.folder().read("autosave.damaged-20250312-143005-2.json"), QByteArray("["));
}

TALDOR_REGISTER_TEST(TableAutosaveTest);
#include "autosave_test.moc"
