/*
 * Pins down the table file byte by byte and checks which files are accepted. Expected texts are
 * parsed into rows and written again, first in memory with table_file_text() and then through a
 * real file with write_table_file() and read_table_file(). Python's json module serves as an
 * outside reference in both directions. SMALL_TABLE is input and expected output at once, so a
 * change to it changes several tests.
 */
#include "exchange/table_file.h"
#include "python_run.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QTest>
#include <nlohmann/json.hpp>

using namespace taldor;
using taldor::testing::run_python;
using taldor::testing::TempFolder;
using OrderedJson = nlohmann::ordered_json;

// The table file of the JSON export, the JSON import and the backups before an upload.
class TableFileTest : public QObject {
    Q_OBJECT

private slots:
    void exactText_data();
    void exactText();
    void brokenUtf8IsReplaced();
    void writeThenReadGivesTheRowsBack();
    void writeReplacesEarlierContent();
    void unwritablePathFails();
    void readKeepsOnlyObjects_data();
    void readKeepsOnlyObjects();
    void readRefusals_data();
    void readRefusals();
    void pythonReadsOurFile();
    void weReadPythonsFile();
};

namespace {

// `text` with its line feeds turned into the platform's line ends.
QByteArray platform_text(QByteArray text) {
#ifdef Q_OS_WIN
    // Touches the line feeds of the layout alone: one inside a value is written as the two
    // characters \n and is not affected.
    text.replace("\n", "\r\n");
#endif
    return text;
}

// The layout is that of Python's json.dumps with indent=2, without a line end after the last
// bracket. Whole numbers such as 796 and decimals such as 12.0 must stay distinct, exponents have
// at least two digits (1e-05), and 33.333333333333336 needs its 17 digits to be read back exactly.
const char* const SMALL_TABLE = R"([
  {
    "articul": "A-1",
    "name": "Кеды белые",
    "unit_id": 796,
    "quantity": 12.0,
    "cost": 0.5,
    "price": 1e-05,
    "barcode": "111, 222",
    "id": ""
  },
  {
    "articul": "",
    "name": "",
    "unit_id": null,
    "quantity": 0.0,
    "cost": 33.333333333333336,
    "price": 1e+16,
    "barcode": "",
    "id": "812"
  }
])";

} // namespace

void TableFileTest::exactText_data() {
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QByteArray>("text");
    // Parsing the expected text gives the rows; writing them must give the same bytes.
    QTest::newRow("small table") << QByteArray(SMALL_TABLE) << QByteArray(SMALL_TABLE);
    // The turning points of the number format: 1000000000000000.0 is still written out, while
    // 1e+16 in SMALL_TABLE has an exponent; 0.0001 is written out, while 1e-05 is not. The sign of
    // -0.0 is kept.
    QTest::newRow("numbers")
        << QByteArray(R"([{"a": 1000000000000000.0, "b": -0.0, "c": 0.0001, "d": -7, "e": 2.5e-300}])")
        << QByteArray("[\n  {\n    \"a\": 1000000000000000.0,\n    \"b\": -0.0,\n"
                      "    \"c\": 0.0001,\n    \"d\": -7,\n    \"e\": 2.5e-300\n  }\n]");
    QTest::newRow("escapes") << QByteArray(R"([{"q\"k": "a\"b\\c\n\t\u0001/ё€"}])")
                             << QByteArray("[\n  {\n    \"q\\\"k\": \"a\\\"b\\\\c\\n\\t\\u0001/ё€\"\n  }\n]");
    // Empty containers stay on one line, while filled ones, also inside a row, take a line for
    // each value.
    QTest::newRow("empty containers and other values")
        << QByteArray(R"([{"o": {}, "l": [], "t": true, "f": false, "n": [1, "x"]}])")
        << QByteArray("[\n  {\n    \"o\": {},\n    \"l\": [],\n    \"t\": true,\n    \"f\": false,\n"
                      "    \"n\": [\n      1,\n      \"x\"\n    ]\n  }\n]");
    QTest::newRow("empty table") << QByteArray("[]") << QByteArray("[]");
}

void TableFileTest::exactText() {
    QFETCH(QByteArray, rows);
    QFETCH(QByteArray, text);
    const QByteArray written = table_file_text(OrderedJson::parse(rows.constBegin(), rows.constEnd()));
    QCOMPARE(written, platform_text(text));
    QVERIFY(!written.endsWith('\n'));
}

void TableFileTest::brokenUtf8IsReplaced() {
    // The byte FF occurs nowhere in UTF-8. It becomes U+FFFD, the bytes EF BF BD, so one bad name
    // does not stop the writing; by default the JSON library would throw.
    const OrderedJson rows = OrderedJson::array({OrderedJson{{"name", std::string("ok\xff")}}});
    QCOMPARE(table_file_text(rows), platform_text("[\n  {\n    \"name\": \"ok\xEF\xBF\xBD\"\n  }\n]"));
}

void TableFileTest::writeThenReadGivesTheRowsBack() {
    const TempFolder folder;
    const OrderedJson rows = OrderedJson::parse(SMALL_TABLE);
    write_table_file(folder.file("Таблица.json"), rows);
    QCOMPARE(folder.read("Таблица.json"), platform_text(SMALL_TABLE));

    const std::vector<OrderedJson> read = read_table_file(folder.file("Таблица.json"));
    QCOMPARE(read.size(), std::size_t(2));
    for (std::size_t i = 0; i < read.size(); ++i) {
        // Same members in the same order, same values and number types.
        QCOMPARE(QByteArray::fromStdString(read[i].dump()), QByteArray::fromStdString(rows[i].dump()));
    }
    // Comparing JSON values would not notice a changed type, since 12 equals 12.0 there. The next
    // writing would, by printing 12 instead of 12.0.
    QVERIFY(read[0]["quantity"].is_number_float());
    QVERIFY(read[0]["unit_id"].is_number_integer());
}

void TableFileTest::writeReplacesEarlierContent() {
    const TempFolder folder;
    // The old content is longer than the new, so a file that was not cut short would end in
    // spaces.
    folder.write("products.json", QByteArray(4000, ' '));
    write_table_file(folder.file("products.json"), OrderedJson::parse(R"([{"name": "x"}])"));
    QCOMPARE(folder.read("products.json"), platform_text("[\n  {\n    \"name\": \"x\"\n  }\n]"));
}

void TableFileTest::unwritablePathFails() {
    const TempFolder folder;
    try {
        write_table_file(folder.file("missing/products.json"), OrderedJson::array());
        QFAIL("a file in a missing folder was written");
    } catch (const TableFileError& error) {
        QVERIFY(!QByteArray(error.what()).trimmed().isEmpty());
    }
}

void TableFileTest::readKeepsOnlyObjects_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("kept");
    // Objects count at the top level alone: the one inside the inner list is dropped together with
    // that list, not lifted out of it.
    QTest::newRow("objects among other values")
        << QByteArray(
               R"([1, {"name": "a"}, "x", null, [{"name": "nested"}], {"name": "b", "extra": 2}, true])")
        << QByteArray(R"([{"name":"a"},{"name":"b","extra":2}])");
    QTest::newRow("empty list") << QByteArray("[]") << QByteArray("[]");
    QTest::newRow("no objects at all") << QByteArray("[1, 2, \"three\"]") << QByteArray("[]");
    QTest::newRow("member order kept")
        << QByteArray(R"([{"z": 1, "a": 2}])") << QByteArray(R"([{"z":1,"a":2}])");
    QTest::newRow("CR LF line ends") << QByteArray("[\r\n  {\r\n    \"name\": \"Юбка\"\r\n  }\r\n]")
                                     << QByteArray(R"([{"name":"Юбка"}])");
}

void TableFileTest::readKeepsOnlyObjects() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, kept);
    const TempFolder folder;
    folder.write("in.json", content);
    const std::vector<OrderedJson> rows = read_table_file(folder.file("in.json"));
    QCOMPARE(QByteArray::fromStdString(OrderedJson(rows).dump()), kept);
}

void TableFileTest::readRefusals_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message_start");
    // Refusals for the wrong top value are compared in full. Those of the JSON library go on with
    // a position and details, so their start has to do.
    QTest::newRow("object at the top") << QByteArray(R"({"name": "a"})") << "JSON must be a list of objects";
    QTest::newRow("number at the top") << QByteArray("42") << "JSON must be a list of objects";
    QTest::newRow("unclosed list") << QByteArray(R"([{"name": "a"})") << "[json.exception.parse_error";
    QTest::newRow("trailing comma") << QByteArray(R"([{"name": "a"},])") << "[json.exception.parse_error";
    // An empty file is an error, unlike the empty list [], which gives no rows.
    QTest::newRow("empty file") << QByteArray() << "[json.exception.parse_error";
    QTest::newRow("broken UTF-8") << QByteArray("[{\"name\": \"\xff\"}]") << "[json.exception.parse_error";
}

void TableFileTest::readRefusals() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message_start);
    const TempFolder folder;
    folder.write("in.json", content);
    try {
        read_table_file(folder.file("in.json"));
        QFAIL("the file was accepted");
    } catch (const TableFileError& error) {
        const QString message = QString::fromUtf8(error.what());
        QVERIFY2(message.startsWith(message_start), qPrintable(message));
        if (message_start.startsWith("JSON")) {
            QCOMPARE(message, message_start);
        }
    }
    // A missing file fails with the system's text.
    QVERIFY_THROWS_EXCEPTION(TableFileError, read_table_file(folder.file("missing.json")));
}

void TableFileTest::pythonReadsOurFile() {
    const TempFolder folder;
    const OrderedJson rows = OrderedJson::parse(SMALL_TABLE);
    write_table_file(folder.file("ours.json"), rows);
    // Python reads the file and writes it again in the same layout: the bytes must agree.
    const QByteArray echoed = run_python(
        {"-c",
         "import json, sys\n"
         "rows = json.load(open(sys.argv[1], encoding='utf-8', newline=''))\n"
         "sys.stdout.buffer.write(json.dumps(rows, ensure_ascii=False, indent=2).encode('utf-8'))\n",
         folder.file("ours.json")});
    // The script writes bytes to sys.stdout.buffer, where line feeds are not translated, so the
    // result is compared with SMALL_TABLE itself and not with platform_text(). If Python fails,
    // the text in angle brackets makes the comparison fail.
    QCOMPARE(echoed, QByteArray(SMALL_TABLE));
}

void TableFileTest::weReadPythonsFile() {
    const TempFolder folder;
    const QString path = folder.file("python.json");
    // The script prints nothing, so its result is not looked at. If Python cannot run, python.json
    // does not exist and read_table_file() throws.
    run_python({"-c",
                "import json, sys\n"
                "rows = [{'name': 'Пальто', 'quantity': 2.0, 'cost': 1e-05, 'unit_id': 796, 'id': ''},\n"
                "        {'name': 'x\\ny', 'quantity': 0.1, 'cost': 12.5, 'unit_id': None, 'id': '7'}]\n"
                "with open(sys.argv[1], 'w', encoding='utf-8') as f:\n"
                "    json.dump(rows, f, ensure_ascii=False, indent=2)\n",
                path});
    const std::vector<OrderedJson> read = read_table_file(path);
    QCOMPARE(read.size(), std::size_t(2));
    QCOMPARE(read[0]["name"].get<std::string>(), std::string("Пальто"));
    QCOMPARE(read[0]["quantity"].get<double>(), 2.0);
    QCOMPARE(read[0]["cost"].get<double>(), 1e-05);
    QCOMPARE(read[0]["unit_id"].get<int>(), 796);
    QVERIFY(read[1]["unit_id"].is_null());
    // The C++ text \\n reaches Python as \n, a line feed; the file holds it escaped, and reading
    // must turn it back into one character.
    QCOMPARE(read[1]["name"].get<std::string>(), std::string("x\ny"));
    QCOMPARE(read[1]["quantity"].get<double>(), 0.1);
    // Written again, the rows come out as Python wrote them (Python writes the platform's line ends too).
    QCOMPARE(table_file_text(OrderedJson(read)), folder.read("python.json"));
}

TALDOR_REGISTER_TEST(TableFileTest);
#include "table_file_test.moc"
