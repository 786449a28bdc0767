/*
 * Writes each crafted JSON text to a temporary file, has both readers read it and compares their
 * results as plain strings. The outcome functions turn a reader's result into such a string,
 * either the error text or the row count with the length of each name, so two different return
 * types can be held against one expected value. The refusal cases pin down the exact message,
 * including the byte or the row where reading stopped; the acceptance cases sit at a limit or
 * place long texts where no limit applies.
 */
#include "exchange/table_file.h"
#include "product_table/row_dict.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QTest>
#include <nlohmann/json.hpp>

using namespace taldor;
using taldor::testing::TempFolder;

// Table files made to hurt the readers (the JSON import and the autosave read them with the
// event parser, the backups' reader with the JSON library): nesting beyond the limit and cell
// texts beyond a cell's length end in the same clear error from both readers, and files just
// within the limits are read alike.
class HostileTableFileTest : public QObject {
    Q_OBJECT

private slots:
    void bothReadersRefuse_data();
    void bothReadersRefuse();
    void bothReadersAcceptTheLimits_data();
    void bothReadersAcceptTheLimits();
};

namespace {

// Both outcome functions use the same settings, so a difference between their results comes from
// the readers.
const GridSettings HOSTILE_FILE_SETTINGS{0, 2, 30.0};

QByteArray repeated(const QByteArray& piece, int count) {
    return piece.repeated(count);
}

// A row list whose first row's "name" holds `value`.
QByteArray name_is(const QByteArray& value) {
    // The text before the value is 10 bytes long, which is where the 10 in the expected byte
    // positions comes from.
    return "[{\"name\": " + value + "}]";
}

// A value nested `depth` lists deep.
QByteArray nested_lists(int depth) {
    // The result is twice `depth` bytes long: 3 gives "[[[]]]".
    return repeated("[", depth) + repeated("]", depth);
}

QByteArray quoted(const QByteArray& text) {
    return "\"" + text + "\"";
}

// What each reader says about the file: its error text, or "rows: n" and the names' lengths.
QString outcome_of_objects(const QString& path) {
    // This reader hands out JSON objects, so the conversion to a row is part of the try block too.
    // Exceptions other than TableFileError are not turned into an outcome.
    try {
        const std::vector<nlohmann::ordered_json> rows = read_table_file(path);
        QString text = QStringLiteral("rows: %1").arg(rows.size());
        for (const auto& row : rows) {
            text += QStringLiteral(" %1").arg(row_from_dict(row, HOSTILE_FILE_SETTINGS).name.size());
        }
        return text;
    } catch (const TableFileError& error) {
        return QString::fromUtf8(error.what());
    }
}

QString outcome_of_rows(const QString& path) {
    try {
        const std::vector<ProductRowData> rows = read_table_rows(path, HOSTILE_FILE_SETTINGS);
        QString text = QStringLiteral("rows: %1").arg(rows.size());
        for (const auto& row : rows) {
            // The length is in UTF-16 code units, the unit in which the limit of 32767 is counted.
            text += QStringLiteral(" %1").arg(row.name.size());
        }
        return text;
    } catch (const TableFileError& error) {
        return QString::fromUtf8(error.what());
    }
}

const QByteArray EMOJI = "\xF0\x9F\x98\x80"; // one character, two UTF-16 code units

} // namespace

void HostileTableFileTest::bothReadersRefuse_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    const QString too_deep = QStringLiteral("JSON nested deeper than 64 levels (at byte %1)");
    const QString too_long = QStringLiteral("the text is longer than 32767 characters");

    // Depth 1 is the row list, 2 the row: the cell's own lists start at depth 3.
    QTest::newRow("65 levels") << name_is(nested_lists(63)) << too_deep.arg(10 + 62);
    QTest::newRow("10,000 levels in a cell") << name_is(nested_lists(9998)) << too_deep.arg(10 + 62);
    // No row surrounds these lists, so the 65th bracket stands at byte 64.
    QTest::newRow("50,000 levels of lists") << nested_lists(50000) << too_deep.arg(64);
    // Each level takes the five bytes {"a": and so the 65th object opens at 64 * 5 = 320.
    QTest::newRow("100,000 levels of objects")
        << repeated("{\"a\":", 100000) + "1" + repeated("}", 100000) << too_deep.arg(64 * 5);
    // A member that fills no cell still counts for the depth, and reading stops at the same byte
    // as for a name.
    QTest::newRow("deep in an unknown member")
        << "[{\"note\": " + nested_lists(70) + "}]" << too_deep.arg(10 + 62);
    // The text before the nested value is 29 bytes long, with the escaped quote taking two. A
    // reader that ended the text at that quote, or counted the brackets in it, would report
    // another position.
    QTest::newRow("brackets in texts do not count, escaped quotes end no text")
        << "[{\"name\": \"[[[[\\\"[[[[\", \"x\": " + nested_lists(63) + "}]" << too_deep.arg(29 + 62);

    QTest::newRow("32768 characters")
        << name_is(quoted(repeated("x", 32768))) << "row 1, \"name\": " + too_long;
    // The empty object is row 1 although it sets nothing, which makes the barcode's row the third.
    QTest::newRow("a long text in the third row's barcode")
        << "[{}, {\"name\": \"a\"}, {\"barcode\": " + quoted(repeated("7", 40000)) + "}]"
        << "row 3, \"barcode\": " + too_long;
    // The number and the inner list come first but are no rows, so the object in third place is
    // reported as row 1.
    QTest::newRow("rows are counted among objects only")
        << "[1, [2], {\"code\": " + quoted(repeated("7", 40000)) + "}]"
        << "row 1, \"code\": " + too_long;
    // 16384 * 2 = 32768 code units, one more than allowed, though there are only half as many
    // characters.
    QTest::newRow("16384 characters of two code units")
        << name_is(quoted(repeated(EMOJI, 16384))) << "row 1, \"name\": " + too_long;
    QTest::newRow("escapes count as the characters they write")
        << name_is(quoted(repeated("\\u0416", 32768))) << "row 1, \"name\": " + too_long;
    // Each text has just 8 characters, but the cell would show the whole list, and 4000 pieces of
    // 11 bytes come to 44000.
    QTest::newRow("a list whose text is too long")
        << name_is("[" + repeated("\"abcdefgh\",", 4000) + "1]") << "row 1, \"name\": " + too_long;
    QTest::newRow("a long text inside a list")
        << name_is("[" + quoted(repeated("y", 33000)) + "]") << "row 1, \"name\": " + too_long;
    QTest::newRow("a long key inside an object")
        << name_is("{" + quoted(repeated("k", 33000)) + ": 1}") << "row 1, \"name\": " + too_long;
    QTest::newRow("8 MB in one text")
        << name_is(quoted(repeated("z", 8 << 20))) << "row 1, \"name\": " + too_long;
    QTest::newRow("8 MB in a text inside a list")
        << name_is("[1, " + quoted(repeated("z", 8 << 20)) + "]") << "row 1, \"name\": " + too_long;
    // The mark must neither stop the parsing nor change the row number in the message.
    QTest::newRow("after a byte order mark")
        << "\xEF\xBB\xBF" + name_is(quoted(repeated("x", 32768))) << "row 1, \"name\": " + too_long;
}

void HostileTableFileTest::bothReadersRefuse() {
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const TempFolder folder;
    folder.write("hostile.json", content);
    const QString path = folder.file("hostile.json");
    // Both readers get the same file and must match the same string, so a change of wording in one
    // of them alone fails here.
    QCOMPARE(outcome_of_rows(path), error);
    QCOMPARE(outcome_of_objects(path), error);
}

void HostileTableFileTest::bothReadersAcceptTheLimits_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("outcome");
    // 62 lists and the two outer levels make exactly 64. The name then holds the list's own text,
    // 62 opening and 62 closing brackets, hence 124.
    QTest::newRow("64 levels") << name_is(nested_lists(62)) << "rows: 1 124";
    QTest::newRow("32767 characters") << name_is(quoted(repeated("x", 32767))) << "rows: 1 32767";
    // 16383 * 2 + 1 = 32767 code units, exactly the limit.
    QTest::newRow("32767 code units with characters of two")
        << name_is(quoted(repeated(EMOJI, 16383) + "x")) << "rows: 1 32767";
    QTest::newRow("32767 escaped characters")
        << name_is(quoted(repeated("\\u0416", 32767))) << "rows: 1 32767";
    // The length limit belongs to cells: a member that fills none may be longer, and the row is
    // still read.
    QTest::newRow("a long text in a member no cell shows")
        << "[{\"note\": " + quoted(repeated("n", 100000)) + ", \"name\": \"a\"}]"
        << "rows: 1 1";
    QTest::newRow("a long member name") << "[{" + quoted(repeated("k", 200000)) + ": 1, \"name\": \"a\"}]"
                                        << "rows: 1 1";
    // The long text is an element of the list but not an object, so it is neither counted as a row
    // nor measured.
    QTest::newRow("a long text among the rows")
        << "[" + quoted(repeated("t", 200000)) + ", {\"name\": \"ab\"}]"
        << "rows: 1 2";
    // 500 pairs of brackets would be far too deep as structure; as text they are 1000 characters.
    QTest::newRow("brackets inside texts") << name_is(quoted(repeated("[{", 500))) << "rows: 1 1000";
}

void HostileTableFileTest::bothReadersAcceptTheLimits() {
    QFETCH(QByteArray, content);
    QFETCH(QString, outcome);
    const TempFolder folder;
    folder.write("limits.json", content);
    const QString path = folder.file("limits.json");
    QCOMPARE(outcome_of_rows(path), outcome);
    QCOMPARE(outcome_of_objects(path), outcome);
}

TALDOR_REGISTER_TEST(HostileTableFileTest);
#include "hostile_table_file_test.moc"
