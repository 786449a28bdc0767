/*
 * Compares two ways of doing the same work: the direct one between rows and text, and the slower
 * one through JSON dictionaries, which serves as the reference. Whole tables are written and read
 * both ways, and the number and string writers are also tried alone against shortest_text() and
 * the JSON library. Much of the input is chosen for its edge cases, and the rest is random with
 * fixed seeds, so a failure comes back on the next run. Since the expected result is mostly
 * computed, a mistake shared by both ways would go unseen here; table_file_test.cpp holds the
 * fixed texts.
 */
#include "common/numbers.h"
#include "exchange/json_text.h"
#include "exchange/table_file.h"
#include "product_table/row_dict.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

using namespace taldor;
using taldor::testing::TempFolder;
using OrderedJson = nlohmann::ordered_json;
using Rows = std::vector<ProductRowData>;

Q_DECLARE_METATYPE(Rows)

// The table file written straight from the rows and read straight back into rows must agree,
// byte for byte and row for row, with the way through row dictionaries.
class TableRowsTest : public QObject {
    Q_OBJECT

private slots:
    void textMatchesDictionaries_data();
    void textMatchesDictionaries();
    void doublesMatchShortestText();
    void stringsMatchTheJsonLibrary();
    void readMatchesRowFromDict_data();
    void readMatchesRowFromDict();
    void writeThenReadGivesTheRowsBack();
};

namespace {

// Both ways of reading get the same settings, so a difference between their rows cannot come from
// here.
const GridSettings SETTINGS{0, 2, 30.0};

QString lone(char16_t unit) {
    return QString(QChar(unit));
}

Rows tricky_rows() {
    ProductRowData first;
    first.articul = QStringLiteral("Арт-1");
    first.name = QStringLiteral("Платье \"Лето\" \\ 100% / сезон");
    first.description =
        QStringLiteral("строка\nвторая\tтаб\r") + QChar(1) + QChar(0x1f) + QChar(0x7f) + QChar(8) + QChar(12);
    first.group = QStringLiteral("Одежда/Платья");
    first.color = QChar(0x2028) + QStringLiteral("U+2028") + QChar(0x2029);
    first.size = QStringLiteral("XL 😀 €");
    first.unit_label = QStringLiteral("шт");
    first.unit_id = 7;
    first.quantity = 0.1;
    first.cost = 1e-05;
    first.cost_amount = 1e+16;
    first.last_purchase_cost = QStringLiteral("1 234,50");
    first.margin_percent = 12.0;
    first.price = -0.0;
    first.price_amount = 1e300;
    first.barcode = QStringLiteral("4600000000011, 4600000000028");
    first.code = QStringLiteral("0012");
    first.icps = QStringLiteral("ICPS \u00e9");
    first.item_id = QStringLiteral("812");

    ProductRowData second;
    second.name = QStringLiteral("Минимум");
    // The smallest positive double. The values after it include some that need up to 17 digits to
    // be read back exactly.
    second.quantity = 5e-324;
    second.cost = 33.333333333333336;
    second.cost_amount = 1e-4;
    second.margin_percent = 123456789012345680.0;
    second.price = 0.30000000000000004;
    second.price_amount = -2.5e-300;
    // The smallest int, written as a subtraction because 2147483648 does not fit an int and so
    // cannot simply be negated.
    second.unit_id = -2147483647 - 1;
    return {first, second, ProductRowData{}, ProductRowData{}};
}

} // namespace

void TableRowsTest::textMatchesDictionaries_data() {
    QTest::addColumn<Rows>("rows");
    QTest::newRow("tricky rows with blank rows") << tricky_rows();
    QTest::newRow("one blank row") << Rows{ProductRowData{}};
    QTest::newRow("no rows") << Rows{};
    ProductRowData surrogates;
    // A high surrogate before a letter, one at the very end, and a low one before a proper pair.
    // The writer must not look past the end for a partner, nor lose the pair that follows.
    surrogates.name = QStringLiteral("a") + lone(0xD800) + QStringLiteral("b");
    surrogates.description = QStringLiteral("end") + lone(0xD83D);
    surrogates.code = lone(0xDC00) + QStringLiteral("😀");
    QTest::newRow("lone surrogates") << Rows{surrogates};
    // JSON has no number for these, so the direct writer must put down whatever the dictionaries
    // give.
    ProductRowData not_finite;
    not_finite.quantity = std::numeric_limits<double>::quiet_NaN();
    not_finite.cost = std::numeric_limits<double>::infinity();
    not_finite.price = -std::numeric_limits<double>::infinity();
    QTest::newRow("numbers that are not finite") << Rows{not_finite};
}

void TableRowsTest::textMatchesDictionaries() {
    QFETCH(Rows, rows);
    QCOMPARE(table_file_text(rows), table_file_text(rows_to_json_list(rows)));
}

void TableRowsTest::doublesMatchShortestText() {
    QRandomGenerator random(20261214);
    // Edges of the format and of the type: 1e-4 and 9.999e-5 lie on either side of the change to
    // exponents, as do 1e15 and 1e16. The smallest subnormal, the smallest normal and the largest
    // double follow further down.
    std::vector<double> values{0.0,
                               -0.0,
                               1.0,
                               12.0,
                               0.5,
                               1e-05,
                               1e-4,
                               9.999e-5,
                               1e15,
                               1e16,
                               1e+16,
                               1e17,
                               1e300,
                               5e-324,
                               2.2250738585072014e-308,
                               1.7976931348623157e308,
                               123456789012345678.0,
                               0.1,
                               100.0,
                               33.333333333333336};
    for (int i = 0; i < 100000; ++i) {
        // Any bit pattern, and decimal-looking values like prices and quantities.
        const quint64 bits = random.generate64();
        double value = 0.0;
        // Copying the bits reaches the whole range of doubles. About 1 pattern in 2048 is an
        // infinity or a NaN, which the loop below passes over.
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        // The exponent runs from -8 to 19, as the upper bound is left out. With 123456 drawn and a
        // scale of 0.01, the value is 1234.56 * 0.01, about 12.3456.
        const double scale = std::pow(10.0, random.bounded(-8, 20));
        values.push_back(static_cast<double>(random.bounded(2000000)) / 100.0 * scale);
    }
    int compared = 0;
    for (const double value : values) {
        if (!std::isfinite(value)) {
            continue;
        }
        std::string text;
        append_json_double(text, value);
        if (text != shortest_text(value)) {
            QFAIL(qPrintable(QString::fromStdString(text + " != " + shortest_text(value))));
        }
        ++compared;
    }
    // Of the 200020 values about 50 are expected not to be finite. The bound makes sure that the
    // loop did compare and did not skip most of them.
    QVERIFY(compared > 190000);
}

// Builds 20000 short texts from characters at the borders of the encoding: 0x7F and 0x80, 0x7FF
// and 0x800 are where UTF-8 grows by a byte. Surrogates drawn at random stand alone or happen to
// form pairs.
void TableRowsTest::stringsMatchTheJsonLibrary() {
    // Characters of every kind the writer treats differently, surrogates of both kinds alone too.
    const std::vector<char16_t> alphabet{
        0x00, 0x01, 0x08,  0x09,  0x0A,   0x0C,   0x0D,   0x1F,   u' ',   u'"',   u'\\',  u'/',   u'a',  0x7F,
        0x80, 0xE9, 0x7FF, 0x800, 0x0416, 0x2028, 0x20AC, 0xD83D, 0xDE00, 0xD800, 0xDFFF, 0xFFFD, 0xFFFF};
    QRandomGenerator random(7);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        // Lengths run from 0 to 11, so the empty text is tried as well.
        const int length = random.bounded(12);
        for (int j = 0; j < length; ++j) {
            text += QChar(alphabet[random.bounded(static_cast<int>(alphabet.size()))]);
        }
        std::string fast;
        append_json_string(fast, text);
        // toUtf8() already replaces a lone surrogate before the library sees the text, so
        // append_json_string(), which works on the UTF-16 units, must arrive at the same
        // replacement by itself.
        const std::string reference = OrderedJson(text.toUtf8().toStdString())
                                          .dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
        if (fast != reference) {
            // Shown as hexadecimal bytes, since the text may hold control characters that cannot
            // be seen in a log.
            QFAIL(qPrintable(QStringLiteral("differs for ") + QString::fromLatin1(text.toUtf8().toHex(' '))));
        }
    }
}

// Rows carry the file's content without an expected result: the test works that out through the
// dictionaries, so a new case needs nothing but its text.
void TableRowsTest::readMatchesRowFromDict_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("written rows") << table_file_text(tricky_rows());
    QTest::newRow("values of other types")
        << QByteArray(R"([{"articul": 0, "name": 12, "description": 1.5, "group": true, "color": false,
                          "size": null, "code": [1, "a", {"b": null}], "icps": {"x": 1, "y": [2.0]},
                          "barcode": 4600000000011, "last_purchase_cost": -0.0, "quantity": "2.5",
                          "cost": " 12,5 ", "price": "7.456", "margin_percent": "", "unit_id": "12"}])");
    // The first members are empty texts, 0, null, an empty list or object, or absent. In the next
    // case they are \"1\", a list with an element and a single space. Both readers must agree on
    // when the second member takes over.
    QTest::newRow("id and unit from the second member")
        << QByteArray(R"([{"id": "", "item_id": "9", "unit_name": "", "unit_label": "м"},
                          {"id": 0, "item_id": 5, "unit_name": null, "unit_label": 3},
                          {"id": [], "unit_name": {}},
                          {"item_id": "only", "unit_label": "only"}])");
    QTest::newRow("id and unit from the first member")
        << QByteArray(R"([{"id": "1", "item_id": "9", "unit_name": "шт", "unit_label": "м"},
                          {"id": [0], "item_id": "9", "unit_name": " ", "unit_label": "м"}])");
    // A reader that takes members as they come meets both values of name and must end with the one
    // the dictionary keeps.
    QTest::newRow("members given twice")
        << QByteArray(R"([{"name": "a", "quantity": 1, "name": "b", "quantity": 2}])");
    QTest::newRow("elements that are no objects")
        << QByteArray(R"([1, "x", null, [{"name": "nested"}], {"name": "ok"}, true, {}])");
    QTest::newRow("unknown and missing members")
        << QByteArray(R"([{"foo": 1, "name": "x", "bar": [1, 2], "cost_amount": 5, "price_amount": 6}, {}])");
    // Numbers around the limits of integers: 3000000000 exceeds an int, 18446744073709551616 is 2
    // to the power of 64 and exceeds any 64-bit integer, and the two with 19 digits are the ends
    // of the signed 64-bit range. 1e-400 is too small for a double.
    QTest::newRow("numbers") << QByteArray(
        R"([{"unit_id": 3000000000, "quantity": -0.0, "cost": 1.005, "price": 2.675, "margin_percent": 0},
                          {"unit_id": 7.9, "quantity": 18446744073709551616, "cost": 1e-400, "margin_percent": null},
                          {"unit_id": "-3", "quantity": 9223372036854775807, "margin_percent": "abc", "price": false},
                          {"unit_id": true, "quantity": -9223372036854775808, "margin_percent": "1e3", "cost": "1e400"}])");
    // The value is zero whatever the exponent says, even where the power of ten itself would be
    // out of range, as in 0E+400.
    QTest::newRow("zeros with far exponents") << QByteArray(
        R"([{"quantity": 0e-92, "cost": -0.000e-30, "price": 0E+400, "margin_percent": 0.0e-325, "unit_id": -0},
                          0e-92, [0e-23]])");
    QTest::newRow("escapes") << QByteArray(
        R"([{"name": "\u0041\u00e9\ud83d\ude00 \u2028 \"q\" \\ \/ \b\f\n\r\t", "code": "  a b \n"}])");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[{\"name\": \"x\"}]");
    // Lists 3000 levels deep hold no object at the top level. A reader that called itself for each
    // level would need stack for all of them.
    QTest::newRow("deep nesting") << QByteArray(3000, '[') + QByteArray(3000, ']');
    QTest::newRow("CR LF line ends") << QByteArray("[\r\n  {\r\n    \"name\": \"Юбка\"\r\n  }\r\n]");
    QTest::newRow("empty list") << QByteArray("[]");
    QByteArray doubles = "[";
    QRandomGenerator random(42);
    for (int i = 0; i < 3000; ++i) {
        // Random bit patterns (finite ones) written shortest and with 17 digits: every double
        // must read back as the JSON library reads it.
        const quint64 bits = random.generate64();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) {
            doubles += "{\"quantity\": " + QByteArray::fromStdString(shortest_text(value)) + "}, ";
            // 17 significant digits are enough to tell any two doubles apart, so this longer text
            // must give the same value as the shortest one.
            doubles += "{\"quantity\": " + QByteArray::number(value, 'g', 17) + "}, ";
        }
    }
    // The first number lies between the largest subnormal and the smallest normal double, where
    // rounding is delicate; the second is the smallest subnormal. They come without a comma at the
    // end, which closes the list properly.
    doubles += "{\"quantity\": 2.2250738585072011e-308}, {\"quantity\": 4.9406564584124654e-324}]";
    QTest::newRow("random doubles") << doubles;
    // Refused files: both ways must give the same error text.
    QTest::newRow("object at the top") << QByteArray(R"({"name": "a"})");
    QTest::newRow("text at the top") << QByteArray(R"("x")");
    QTest::newRow("trailing comma") << QByteArray(R"([{"name": "a"},])");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("broken UTF-8") << QByteArray("[{\"name\": \"\xff\"}]");
    QTest::newRow("raw tab in text") << QByteArray("[{\"name\": \"a\tb\"}]");
    QTest::newRow("lone low surrogate escape") << QByteArray(R"([{"name": "\udc00"}])");
    QTest::newRow("lone high surrogate escape") << QByteArray(R"([{"name": "\ud800x"}])");
    // As a bare number 1e400 is beyond the largest double, about 1.8e308. In the numbers case
    // above it stands in quotes and is a text.
    QTest::newRow("number too large") << QByteArray(R"([{"quantity": 1e400}])");
    QTest::newRow("text after the list") << QByteArray(R"([] x)");
    // F3 opens a character of four bytes, and the file ends right after it; the next case ends
    // after two bytes of four.
    QTest::newRow("cut after a lead byte") << QByteArray("\"\xf3");
    QTest::newRow("cut inside a character") << QByteArray("[{\"name\": \"\xf0\x9f");
    // The event parser hands a number over by the place after its text: at the end of the file
    // no reading may go past it.
    QTest::newRow("number at the top, up to the end") << QByteArray("18.74347095674043470955161");
    QTest::newRow("cut after a number") << QByteArray("[{\"quantity\": 12.5");
    QTest::newRow("number and a minus sign at the end") << QByteArray("-3392777777777777777777778547-5800c");
}

void TableRowsTest::readMatchesRowFromDict() {
    QFETCH(QByteArray, content);
    const TempFolder folder;
    folder.write("in.json", content);
    const QString path = folder.file("in.json");

    // The reference way: the file is read into dictionaries, and each is turned into a row. If the
    // file is refused, read_table_file() throws before the first row is added, so expected stays
    // empty.
    QString expected_error;
    Rows expected;
    try {
        for (const OrderedJson& object : read_table_file(path)) {
            expected.push_back(row_from_dict(object, SETTINGS));
        }
    } catch (const TableFileError& error) {
        expected_error = QString::fromUtf8(error.what());
    }
    QString error_text;
    Rows rows;
    try {
        rows = read_table_rows(path, SETTINGS);
    } catch (const TableFileError& error) {
        error_text = QString::fromUtf8(error.what());
    }
    // Compared before the rows: two empty texts mean that both ways accepted the file. After a
    // refusal both tables are empty and the loop below does nothing.
    QCOMPARE(error_text, expected_error);
    QCOMPARE(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QVERIFY2(rows[i] == expected[i], qPrintable(QStringLiteral("row %1").arg(i)));
    }
    // Written again, also -0.0 and 0.0 are told apart.
    QCOMPARE(table_file_text(rows), table_file_text(expected));
}

void TableRowsTest::writeThenReadGivesTheRowsBack() {
    const TempFolder folder;
    const QString path = folder.file("Таблица.json");
    Rows rows = tricky_rows();
    // Keeps the first tricky row and drops the others. Its cost of 1e-05 and price of -0.0 then
    // give way to values that are expected back unchanged.
    rows.resize(1);
    rows.push_back(ProductRowData{});
    rows[0].cost = 12.5;
    rows[0].price = 99.99;
    rows[0].cost_amount = 1.25;
    rows[0].price_amount = 9.999;
    rows[0].name = QStringLiteral("  trimmed when read  ");
    rows[1].margin_percent = 30.0;
    write_table_file(path, rows);
    QCOMPARE(folder.read("Таблица.json"), table_file_text(rows));

    const Rows read = read_table_rows(path, SETTINGS);
    QCOMPARE(read.size(), rows.size());
    // The amounts are not read, and texts come back trimmed; everything else as written.
    rows[0].cost_amount = rows[0].price_amount = 0.0;
    rows[0].name = QStringLiteral("trimmed when read");
    // The description ends with the characters 8 and 12. The form feed (12) is white space and
    // goes; the backspace (8) is not, so trimming stops there.
    rows[0].description = rows[0].description.trimmed();
    rows[0].color = rows[0].color.trimmed(); // U+2028 and U+2029 are white space too
    QVERIFY(read[0] == rows[0]);
    QVERIFY(read[1] == rows[1]);
}

TALDOR_REGISTER_TEST(TableRowsTest);
#include "table_rows_test.moc"
