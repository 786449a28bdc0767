/*
 * Drives the JSON export and import of the main window through scripted dialogs and checks the
 * table, the file, the error boxes and the wait cursor. A typical test opens a window, fills its
 * table, runs a command and compares the rows with those taken before it. export_to() and
 * import_from() cover the runs where the file dialog is the only prompt; tests of cancelling or
 * failure script their own prompts. The fixture is shared, but its folder is replaced before each
 * test, so files do not carry over.
 */
#include "app/main_window.h"
#include "exchange/table_file.h"
#include "product_table/columns.h"
#include "support/scripted_prompts.h"
#include "support/test_registry.h"
#include "window_fixture.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <algorithm>

using namespace taldor;
using taldor::testing::ScriptedPrompts;
using taldor::testing::table;
using taldor::testing::WindowFixture;
using OrderedJson = nlohmann::ordered_json;
using Rows = std::vector<OrderedJson>;

namespace {

// Sets no amounts: the table works them out from the quantity and the prices, which is why the
// exported file has a "cost_amount" that is missing here.
OrderedJson goods(const char* name, double quantity, double cost, double price) {
    OrderedJson row;
    row["articul"] = "A-17";
    row["name"] = name;
    row["group"] = "Обувь/Кеды";
    row["quantity"] = quantity;
    row["cost"] = cost;
    row["price"] = price;
    row["barcode"] = "4600000000011";
    row["code"] = "12";
    row["id"] = "9f1c";
    return row;
}

// Two rows of goods with a blank row between them and one at the end.
Rows sample_rows() {
    // The goods sit at indices 0 and 2, the blank rows at 1 and 3. The numbers are all exact in
    // binary, so they can be compared without a tolerance after a round trip through text.
    return {goods("Кеды белые", 2.0, 100.5, 150.0), OrderedJson::object(), goods("Туфли", 1.5, 0.5, 0.75),
            OrderedJson::object()};
}

} // namespace

// "Экспорт JSON" and "Импорт JSON" on the main window, every dialog answered by script.
class JsonExchangeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void exportThenImportGivesTheSameRows();
    void exportedFileIsReadByPythonWithCyrillicUnescaped();
    void cancelledDialogsChangeNothing();
    void failedExportShowsTheError();
    void importReplacesTheTable_data();
    void importReplacesTheTable();
    void importRecomputesAmounts();
    void refusedImportLeavesTheTable_data();
    void refusedImportLeavesTheTable();
    void importShowsTheWaitCursorWhileApplying();

private:
    void export_to(MainWindow& window, const QString& path);
    void import_from(MainWindow& window, const QString& path);

    WindowFixture m_fixture;
};

// A failure here stops Qt Test from running the other tests, none of which makes sense without the
// service.
void JsonExchangeTest::initTestCase() {
    QVERIFY2(m_fixture.service_running(), qPrintable(m_fixture.service_error()));
}

// Also runs before each data row. The "missing file" row relies on it: an in.json written for an
// earlier row must not be there.
void JsonExchangeTest::init() {
    m_fixture.new_folder();
}

void JsonExchangeTest::export_to(MainWindow& window, const QString& path) {
    ScriptedPrompts prompts;
    prompts.expect_file(PromptKind::SaveFile, path);
    window.export_json();
    // One recorded prompt means that a successful export shows nothing besides the file dialog.
    QCOMPARE(prompts.recorded().size(), 1);
    QCOMPARE(prompts.last_request().title, QStringLiteral("Export to JSON"));
    // The dialog is offered a bare file name; the file goes to the path that the script answers
    // with.
    QCOMPARE(prompts.last_request().directory, QStringLiteral("products.json"));
    QCOMPARE(prompts.last_request().filter, QStringLiteral("JSON Files (*.json)"));
}

void JsonExchangeTest::import_from(MainWindow& window, const QString& path) {
    ScriptedPrompts prompts;
    prompts.expect_file(PromptKind::OpenFile, path);
    window.import_json();
    // As with the export, success adds no box of its own.
    QCOMPARE(prompts.recorded().size(), 1);
    QCOMPARE(prompts.last_request().title, QStringLiteral("Import from JSON"));
    QCOMPARE(prompts.last_request().filter, QStringLiteral("JSON Files (*.json)"));
}

void JsonExchangeTest::exportThenImportGivesTheSameRows() {
    auto window = m_fixture.open_window();
    table(*window)->replace_with_dicts(sample_rows());
    // Read back from the table and not taken from sample_rows(), so both sides of the later
    // comparison have the form the table gives its rows, computed fields included.
    const Rows before = table(*window)->rows_as_dicts();
    QCOMPARE(before.size(), size_t(4));
    const QString path = m_fixture.file("products.json");
    export_to(*window, path);
    QVERIFY(QFile::exists(path));

    // A different single row goes in between, so the old rows can only return by way of the file.
    table(*window)->replace_with_dicts(Rows{goods("Другое", 9.0, 1.0, 2.0)});
    import_from(*window, path);
    QVERIFY(table(*window)->rows_as_dicts() == before);
    // The blank row must survive as a row of its own; if it were dropped, "Туфли" would move up to
    // index 1.
    QCOMPARE(table(*window)->get_text(1, COL_NAME), QString());
    QCOMPARE(table(*window)->get_text(2, COL_NAME), QStringLiteral("Туфли"));
    // the file is the table file of those rows, byte for byte
    QCOMPARE(m_fixture.folder().read("products.json"), table_file_text(table(*window)->to_json_list()));
}

void JsonExchangeTest::exportedFileIsReadByPythonWithCyrillicUnescaped() {
    auto window = m_fixture.open_window();
    table(*window)->replace_with_dicts(sample_rows());
    const QString path = m_fixture.file("products.json");
    export_to(*window, path);
    const QByteArray bytes = m_fixture.folder().read("products.json");
    QVERIFY(bytes.contains("\"name\": \"Кеды белые\""));
    // Cyrillic has to be stored as plain UTF-8, so an escape anywhere in the file fails the test.
    QVERIFY(!bytes.contains("\\u"));

    QProcess python;
    python.start("python3", {"-c",
                             "import json, sys\n"
                             "rows = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                             "print(len(rows), rows[0]['name'], rows[0]['cost_amount'], rows[2]['price'])",
                             path});
    // This also returns false when python3 cannot be started, so a missing interpreter fails here
    // and not at the output check.
    QVERIFY(python.waitForFinished(30000));
    // Text that the Python parser rejects raises an exception there and ends the script with a
    // code other than 0.
    QCOMPARE(python.exitCode(), 0);
    // The 4 counts the blank rows too, 201.0 is 2.0 × 100.5, and the price comes from index 2
    // because the blank row holds index 1. Python prints "201.0" only if the file stores the
    // amount as a number with a fraction part.
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
             QStringLiteral("4 Кеды белые 201.0 0.75"));
}

void JsonExchangeTest::cancelledDialogsChangeNothing() {
    auto window = m_fixture.open_window();
    table(*window)->replace_with_dicts(sample_rows());
    const Rows before = table(*window)->rows_as_dicts();
    ScriptedPrompts prompts;
    // An empty path is what a file dialog gives when it is cancelled.
    prompts.expect_file(PromptKind::SaveFile, QString()).expect_file(PromptKind::OpenFile, QString());
    window->export_json();
    window->import_json();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);
    // Two prompts in all: cancelling must not bring up an error box.
    QCOMPARE(prompts.recorded().size(), 2);
    QVERIFY(table(*window)->rows_as_dicts() == before);
    QCOMPARE(QDir(m_fixture.folder().path()).entryList({"*.json"}, QDir::Files), QStringList());
}

void JsonExchangeTest::failedExportShowsTheError() {
    auto window = m_fixture.open_window();
    // A folder that already has the target's name makes the write fail without a full disk or
    // changed permissions.
    QDir(m_fixture.folder().path()).mkdir("taken.json");
    ScriptedPrompts prompts;
    prompts.expect_file(PromptKind::SaveFile, m_fixture.file("taken.json")).expect_critical();
    window->export_json();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Export Failed"));
    QVERIFY(!prompts.recorded().last().text.isEmpty());
}

void JsonExchangeTest::importReplacesTheTable_data() {
    QTest::addColumn<QByteArray>("file");
    // The expected name of each row after the import, in order, so the list also fixes the row
    // count.
    QTest::addColumn<QStringList>("names");
    // The table never ends up without rows here: an array with nothing to show gives one row with
    // an empty name.
    QTest::newRow("empty array: one blank row") << QByteArray("[]") << QStringList{""};
    QTest::newRow("objects replace every row")
        << QByteArray(R"([{"name": "Кеды"}, {"name": "Туфли"}])") << QStringList{"Кеды", "Туфли"};
    // Only objects directly in the outer array become rows. The one named "inner" sits in a nested
    // array and is skipped along with the number, the text, the null and the true.
    QTest::newRow("mixed array: the objects only")
        << QByteArray(R"([1, {"name": "Кеды"}, "text", null, [{"name": "inner"}], {"name": "Туфли"}, true])")
        << QStringList{"Кеды", "Туфли"};
    QTest::newRow("no objects: one blank row") << QByteArray(R"([1, "two", null])") << QStringList{""};
}

void JsonExchangeTest::importReplacesTheTable() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    auto window = m_fixture.open_window();
    // Starts from a filled table, so a row left over from before the import would show up among
    // the names.
    table(*window)->replace_with_dicts(sample_rows());
    m_fixture.folder().write("in.json", file);
    import_from(*window, m_fixture.file("in.json"));
    QStringList shown;
    for (int row = 0; row < table(*window)->rowCount(); ++row) {
        shown.append(table(*window)->get_text(row, COL_NAME));
    }
    QCOMPARE(shown, names);
    // The import sets a wait cursor for the whole application, so it has to be gone again
    // afterwards.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void JsonExchangeTest::importRecomputesAmounts() {
    auto window = m_fixture.open_window();
    // The amounts in the file are deliberately wrong. The import must ignore them and compute 3.0
    // × 10.0 = 30.0 and 3.0 × 15.0 = 45.0.
    m_fixture.folder().write(
        "in.json",
        R"([{"name": "Кеды", "quantity": 3.0, "cost": 10.0, "price": 15.0, "cost_amount": 1.0, "price_amount": 2.0,
             "item_id": "77"}])");
    import_from(*window, m_fixture.file("in.json"));
    QCOMPARE(table(*window)->rowCount(), 1);
    QCOMPARE(table(*window)->get_number(0, COL_COST_AMOUNT), 30.0);
    QCOMPARE(table(*window)->get_number(0, COL_PRICE_AMOUNT), 45.0);
    // The file calls this field "item_id", while goods() uses "id" for its rows.
    QCOMPARE(table(*window)->get_text(0, COL_ID), QStringLiteral("77"));
}

void JsonExchangeTest::refusedImportLeavesTheTable_data() {
    QTest::addColumn<QByteArray>("file");
    // A part of the message that the box must contain, not the whole text.
    QTest::addColumn<QString>("error");
    QTest::newRow("object") << QByteArray(R"({"name": "Кеды"})") << "JSON must be a list of objects";
    QTest::newRow("number") << QByteArray("42") << "JSON must be a list of objects";
    QTest::newRow("not JSON") << QByteArray("[{\"name\": ") << "parse error";
    QTest::newRow("empty file") << QByteArray() << "parse error";
    QTest::newRow("missing file") << QByteArray("<none>") << "";
    // Files made to crash or stall the reader end in the same box.
    const QByteArray deep_cell = "[{\"name\": " + QByteArray(10000, '[') + QByteArray(10000, ']') + "}]";
    // The brackets are balanced, so this is well-formed JSON and the refusal has to come from the
    // depth limit, not from a syntax error.
    QTest::newRow("a cell nested 10,000 deep") << deep_cell << "JSON nested deeper than 64 levels";
    QTest::newRow("lists nested 50,000 deep")
        << QByteArray(50000, '[') + QByteArray(50000, ']') << "JSON nested deeper than 64 levels";
    // One character over the limit of 32767. The message counts rows from 1, so the second object
    // is "row 2".
    QTest::newRow("a cell of 32768 characters")
        << "[{\"name\": \"a\"}, {\"name\": \"" + QByteArray(32768, 'x') + "\"}]"
        << "row 2, \"name\": the text is longer than 32767 characters";
    // 16 << 20 is 16,777,216 blanks, so a cell is measured as it stands, even if it holds nothing
    // but blanks.
    QTest::newRow("a cell of 16 MB") << "[{\"articul\": \"" + QByteArray(16 << 20, ' ') + "\"}]"
                                     << "row 1, \"articul\": the text is longer than 32767 characters";
}

void JsonExchangeTest::refusedImportLeavesTheTable() {
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    auto window = m_fixture.open_window();
    table(*window)->replace_with_dicts(sample_rows());
    const Rows before = table(*window)->rows_as_dicts();
    if (file != "<none>") {
        m_fixture.folder().write("in.json", file);
    }
    ScriptedPrompts prompts;
    prompts.expect_file(PromptKind::OpenFile, m_fixture.file("in.json")).expect_critical();
    window->import_json();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Import Failed"));
    QVERIFY2(prompts.recorded().last().text.contains(error), qPrintable(prompts.recorded().last().text));
    // Needed for the missing file, where the check above passes with any text, even an empty one.
    QVERIFY(!prompts.recorded().last().text.isEmpty());
    // One bad cell refuses the file as a whole: in the "row 2" case the good first object must not
    // reach the table either.
    QVERIFY(table(*window)->rows_as_dicts() == before);
    // The failing path has to put the cursor back as well, or the application would stay on the
    // wait cursor.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void JsonExchangeTest::importShowsTheWaitCursorWhileApplying() {
    auto window = m_fixture.open_window();
    QList<int> shapes;
    const auto record = [&shapes] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        // -1 stands for no override cursor, so a reset outside the wait cursor is recorded and
        // fails the check below.
        shapes.append(cursor != nullptr ? int(cursor->shape()) : -1);
    };
    // The slot runs directly within the signal, so it sees the cursor as it is at the moment the
    // table's rows are replaced.
    connect(table(*window)->model(), &QAbstractItemModel::modelReset, this, record);
    m_fixture.folder().write("rows.json", R"([{"name": "Кеды"}])");
    m_fixture.folder().write("none.json", "[]");
    import_from(*window, m_fixture.file("rows.json"));
    // The empty array is tried separately because it fills the table with a blank row instead of
    // rows from the file.
    import_from(*window, m_fixture.file("none.json"));
    // all_of is true for an empty list, so without this check the test would pass if no reset were
    // ever seen. More than one reset per import is allowed.
    QVERIFY(shapes.size() >= 2);
    QVERIFY(std::all_of(shapes.begin(), shapes.end(), [](int shape) { return shape == Qt::WaitCursor; }));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

TALDOR_REGISTER_TEST(JsonExchangeTest);
#include "json_exchange_test.moc"
