/*
 * Checks the validation of purchase rows before upload and the splitting of cells that hold
 * several values. Each test is a table: the _data slot builds rows with good(), spoils chosen
 * fields and states the expected result, and the slot of the same name runs the code under test on
 * one table row at a time. The described() overloads first turn the structured results into short
 * strings, so that a failed comparison reads as text. The expectations fix two stages: the row
 * checks come first, and duplicates are looked for once these pass. Rows count from 1 in messages
 * and from 0 in highlights and duplicate lists.
 */
#include "product_table/columns.h"
#include "purchase/multi_values.h"
#include "purchase/upload_validation.h"
#include "support/test_registry.h"

#include <QTest>
#include <functional>

using namespace taldor;

namespace {

using Rows = std::vector<ProductRowData>;

// A row that passes every check: a name and a barcode.
ProductRowData good(const QString& barcode, const std::function<void(ProductRowData&)>& change = {}) {
    ProductRowData row;
    // The barcode is part of the name, so rows with different barcodes do not collide when names
    // are compared. Two rows built with the same barcode share their name as well.
    row.name = QStringLiteral("Товар ") + barcode;
    row.barcode = barcode;
    row.quantity = 1;
    row.cost = 10;
    row.price = 15;
    // An empty std::function tests false, and calling it would throw. The change runs last, so it
    // can override any default above, the barcode too, but the name has been built from the
    // argument by then.
    if (change) {
        change(row);
    }
    return row;
}

// Barcodes run upwards from 4600000, one per row, so the rows stay distinct until the change makes
// them alike. It is given the 0-based index to vary its edit from row to row.
Rows rows_with(int count, const std::function<void(ProductRowData&, int)>& change) {
    Rows rows;
    for (int i = 0; i < count; ++i) {
        ProductRowData row = good(QString::number(4600000 + i));
        change(row, i);
        rows.push_back(row);
    }
    return rows;
}

// An index without a case of its own comes out as its number, so a mark on an unexpected column
// shows up in the failed comparison.
QString column_name(int column) {
    switch (column) {
    case COL_NAME:
        return QStringLiteral("name");
    case COL_ARTICUL:
        return QStringLiteral("articul");
    case COL_QTY:
        return QStringLiteral("qty");
    case COL_COST:
        return QStringLiteral("cost");
    case COL_PRICE:
        return QStringLiteral("price");
    case COL_BARCODE:
        return QStringLiteral("barcode");
    case COL_CODE:
        return QStringLiteral("code");
    case COL_ICPS:
        return QStringLiteral("icps");
    default:
        return QString::number(column);
    }
}

// "row:column:yellow|red", in the order the check gives them.
QStringList described(const std::vector<CellHighlight>& highlights) {
    QStringList list;
    for (const CellHighlight& highlight : highlights) {
        // A color that is neither constant passes through as it is, so a wrong one fails the
        // comparison with its own value in sight.
        const QString color = highlight.color == MISSING_BARCODE_COLOR ? QStringLiteral("yellow")
                              : highlight.color == PROBLEM_COLOR       ? QStringLiteral("red")
                                                                       : highlight.color;
        // The row takes %1 first; the two-string arg() then fills %2 and %3 in one pass, so a
        // percent sign in the color is not taken for a place marker. Row 1 with COL_QTY and
        // PROBLEM_COLOR gives "1:qty:red".
        list.append(QStringLiteral("%1:%2:%3").arg(highlight.row).arg(column_name(highlight.column), color));
    }
    return list;
}

// Barcode 111 in rows 0 and 1 becomes "111=0,1". Neither the barcodes nor their rows are sorted
// here, so the comparisons pin the order as well as the content.
QStringList described(const QList<QPair<QString, QList<int>>>& duplicates) {
    QStringList list;
    for (const auto& [barcode, rows] : duplicates) {
        QStringList numbers;
        for (int row : rows) {
            numbers.append(QString::number(row));
        }
        list.append(barcode + QLatin1Char('=') + numbers.join(QLatin1Char(',')));
    }
    return list;
}

// Begins with a line break because it goes under the line about missing barcodes. The other groups
// are expected without it, so in a mixed message it stands in the middle and not at the end.
const QString FIX_HINT = QStringLiteral("\nPlease fix highlighted cells.");

} // namespace

// Lets Rows serve as a column type for addColumn and QFETCH. The macro specializes a Qt template,
// so it has to be used at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Rows)

class UploadValidationTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs these slots by name: it calls the _data slot to fill the table, then the test
    // slot once per table row. Rename both together, or the test runs without a table and QFETCH
    // finds no data.
    void rowChecks_data();
    void rowChecks();
    void duplicateChecks_data();
    void duplicateChecks();
    void costRoundedAsTheGridReadsIt_data();
    void costRoundedAsTheGridReadsIt();
    void splitMultiValues_data();
    void splitMultiValues();
};

void UploadValidationTest::rowChecks_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("highlights");

    // A default-built row is expected to trip the barcode check alone, so the other fields left
    // unset do not count as errors.
    QTest::newRow("blank only row") << Rows{ProductRowData{}}
                                    << QStringLiteral("Rows without barcode: 1.") + FIX_HINT
                                    << QStringList{QStringLiteral("0:barcode:yellow")};
    QStringList twelve;
    for (int row = 0; row < 12; ++row) {
        twelve.append(QStringLiteral("%1:barcode:yellow").arg(row));
    }
    // A barcode of blanks counts as missing. The message names ten rows and sums up the rest (12 -
    // 10 = 2), while the marks are not cut short: all twelve cells are expected.
    QTest::newRow("twelve rows without barcode")
        << rows_with(12, [](ProductRowData& row, int) { row.barcode = QStringLiteral("  "); })
        << QStringLiteral("Rows without barcode: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more.") + FIX_HINT
        << twelve;
    // The second row breaks one check in two cells. Its number stands once in the message, yet
    // each bad cell gets its own mark, quantity before price.
    QTest::newRow("negative quantity and price: one row, two cells")
        << Rows{good(QStringLiteral("1")), good(QStringLiteral("2"),
                                                [](ProductRowData& row) {
                                                    row.quantity = -1;
                                                    row.price = -5;
                                                })}
        << QStringLiteral("Rows with negative numeric values (qty/cost/price): 2.")
        << QStringList{QStringLiteral("1:qty:red"), QStringLiteral("1:price:red")};
    QTest::newRow("negative cost") << Rows{good(QStringLiteral("1"),
                                                [](ProductRowData& row) { row.cost = -2; })}
                                   << QStringLiteral("Rows with negative numeric values (qty/cost/price): 1.")
                                   << QStringList{QStringLiteral("0:cost:red")};
    // Codes are trimmed and a blank one is allowed, so " 007 " and "  " pass, leading zeros
    // included. A space inside, as in "1 2", fails just like the letter in "12a", which leaves
    // rows 1 and 4.
    QTest::newRow("codes 12a, 007, empty, 1 2")
        << Rows{good(QStringLiteral("1"), [](ProductRowData& row) { row.code = QStringLiteral("12a"); }),
                good(QStringLiteral("2"), [](ProductRowData& row) { row.code = QStringLiteral(" 007 "); }),
                good(QStringLiteral("3"), [](ProductRowData& row) { row.code = QStringLiteral("  "); }),
                good(QStringLiteral("4"), [](ProductRowData& row) { row.code = QStringLiteral("1 2"); })}
        << QStringLiteral("Rows with non-integer codes: 1, 4.")
        << QStringList{QStringLiteral("0:code:red"), QStringLiteral("3:code:red")};
    // Seventeen digits, the valid length. left(16) is one short and the added 8 makes eighteen,
    // while left(16) plus x has the right length but a non-digit, so length and content are tested
    // apart.
    const QString seventeen = QStringLiteral("12345678901234567");
    QTest::newRow("ICPS 16, 17, 18, non-digit, empty")
        << Rows{good(QStringLiteral("1"), [&](ProductRowData& row) { row.icps = seventeen.left(16); }),
                good(QStringLiteral("2"), [&](ProductRowData& row) { row.icps = seventeen; }),
                good(QStringLiteral("3"),
                     [&](ProductRowData& row) { row.icps = seventeen + QLatin1Char('8'); }),
                good(QStringLiteral("4"),
                     [&](ProductRowData& row) { row.icps = seventeen.left(16) + QLatin1Char('x'); }),
                good(QStringLiteral("5"), [](ProductRowData& row) { row.icps.clear(); })}
        << QStringLiteral("Rows with invalid ICPS (must be 17 digits): 1, 3, 4.")
        << QStringList{QStringLiteral("0:icps:red"), QStringLiteral("2:icps:red"),
                       QStringLiteral("3:icps:red")};
    // The two outputs are ordered differently. The message goes group by group (barcode, negative,
    // code, ICPS), so row 2 leads it; the marks go row by row, so the code cell of row index 0
    // comes first. Row index 1 fails three checks and appears under each: one failure does not
    // hide the next.
    QTest::newRow("every group, in order, each check independent")
        << Rows{good(QStringLiteral("1"), [](ProductRowData& row) { row.code = QStringLiteral("x"); }),
                good(QString(),
                     [](ProductRowData& row) {
                         row.cost = -1;
                         row.icps = QStringLiteral("1");
                     })}
        << QStringLiteral("Rows without barcode: 2.") + FIX_HINT +
               QStringLiteral("\nRows with negative numeric values (qty/cost/price): 2."
                              "\nRows with non-integer codes: 1."
                              "\nRows with invalid ICPS (must be 17 digits): 2.")
        << QStringList{QStringLiteral("0:code:red"), QStringLiteral("1:barcode:yellow"),
                       QStringLiteral("1:cost:red"), QStringLiteral("1:icps:red")};
    // Row indexes 0 and 2 share 111, but the empty barcode between them ends the validation before
    // duplicates are looked for.
    QTest::newRow("missing barcode and a duplicate: only the missing one")
        << Rows{good(QStringLiteral("111")), good(QString()), good(QStringLiteral("111"))}
        << QStringLiteral("Rows without barcode: 2.") + FIX_HINT
        << QStringList{QStringLiteral("1:barcode:yellow")};
}

void UploadValidationTest::rowChecks() {
    QFETCH(Rows, rows);
    QFETCH(QString, message);
    QFETCH(QStringList, highlights);
    // The field is Barcode, so the duplicate check would run if the row checks let it through.
    // This gives the isEmpty() test below its meaning: with a field such as Default the list would
    // be empty anyway.
    const ValidationOutcome outcome = validate_rows(rows, GridSettings{0, 2, 0.0}, QStringLiteral("Barcode"));
    QCOMPARE(outcome.message, message);
    QCOMPARE(described(outcome.highlights), highlights);
    QVERIFY(outcome.duplicate_barcodes.isEmpty());
}

void UploadValidationTest::duplicateChecks_data() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("highlights");
    QTest::addColumn<QStringList>("duplicateBarcodes");

    // The two cells differ as text, but a barcode cell is split and trimmed before it is compared:
    // "111,222" yields 111 first, and " 111 " yields 111.
    const Rows shared_first_barcode{good(QStringLiteral("111,222")), good(QStringLiteral(" 111 "))};
    const QString barcode_message = QStringLiteral("Duplicate barcodes found: 111. Resolve before upload.");
    // Duplicate barcodes come back with their rows in duplicate_barcodes and leave no highlights.
    // For Code, Name and Articul it is the other way round: cells are marked and that list stays
    // empty.
    QTest::newRow("Barcode: first barcode shared")
        << shared_first_barcode << QStringLiteral("Barcode") << barcode_message << QStringList()
        << QStringList{QStringLiteral("111=0,1")};
    QTest::newRow("empty field counts as Barcode") << shared_first_barcode << QString() << barcode_message
                                                   << QStringList() << QStringList{QStringLiteral("111=0,1")};
    QTest::newRow("field trimmed and lower-cased")
        << shared_first_barcode << QStringLiteral(" barCODE ") << barcode_message << QStringList()
        << QStringList{QStringLiteral("111=0,1")};
    // 222 occurs in both rows, but in the first one only as the second value, which is not
    // compared.
    QTest::newRow("Barcode: only the first barcode counts")
        << Rows{good(QStringLiteral("111,222")), good(QStringLiteral("222"))} << QStringLiteral("Barcode")
        << QString() << QStringList() << QStringList();
    // B is first seen in row 0 and A in row 1, so B leads, although A is the first to repeat (row
    // 3, against row 4 for B). C occurs once and drops out.
    QTest::newRow("Barcode: listed in the order of their first row")
        << Rows{good(QStringLiteral("B")), good(QStringLiteral("A")), good(QStringLiteral("C")),
                good(QStringLiteral("A")), good(QStringLiteral("B")), good(QStringLiteral("B"))}
        << QStringLiteral("Barcode")
        << QStringLiteral("Duplicate barcodes found: B, A. Resolve before upload.") << QStringList()
        << QStringList{QStringLiteral("B=0,4,5"), QStringLiteral("A=1,3")};
    QTest::newRow("Code: shared barcodes are no concern")
        << shared_first_barcode << QStringLiteral("Code") << QString() << QStringList() << QStringList();

    // The inner lambda holds code by reference. That is sound because good() calls it before it
    // returns and does not keep it.
    auto with_code = [](const QString& barcode, const QString& code) {
        return good(barcode, [&](ProductRowData& row) { row.code = code; });
    };
    // "5" and " 5" are one code after trimming. The empty codes in rows 1 and 3 would form a
    // second group if they were not left out.
    QTest::newRow("Code: trimmed, empty ones left out")
        << Rows{with_code(QStringLiteral("1"), QStringLiteral("5")),
                with_code(QStringLiteral("2"), QString()),
                with_code(QStringLiteral("3"), QStringLiteral(" 5")),
                with_code(QStringLiteral("4"), QString())}
        << QStringLiteral("Code") << QStringLiteral("Duplicate codes found: 5. Resolve before upload.")
        << QStringList{QStringLiteral("0:code:red"), QStringLiteral("2:code:red")} << QStringList();
    // i % 7 + 1 hands out the codes 1 to 7 twice: rows 0 and 7 get 1, rows 6 and 13 get 7. The
    // message stops after five codes, where the row checks list ten rows, but all 14 cells are
    // marked. The marks go code by code, so row 7 comes before row 1.
    QTest::newRow("Code: seven duplicates, five listed")
        << rows_with(14, [](ProductRowData& row, int i) { row.code = QString::number(i % 7 + 1); })
        << QStringLiteral("Code")
        << QStringLiteral("Duplicate codes found: 1, 2, 3, 4, 5 and 2 more. Resolve before upload.")
        << QStringList{QStringLiteral("0:code:red"), QStringLiteral("7:code:red"),
                       QStringLiteral("1:code:red"), QStringLiteral("8:code:red"),
                       QStringLiteral("2:code:red"), QStringLiteral("9:code:red"),
                       QStringLiteral("3:code:red"), QStringLiteral("10:code:red"),
                       QStringLiteral("4:code:red"), QStringLiteral("11:code:red"),
                       QStringLiteral("5:code:red"), QStringLiteral("12:code:red"),
                       QStringLiteral("6:code:red"), QStringLiteral("13:code:red")}
        << QStringList();
    // The names are compared trimmed and lower-cased, and the message shows that form, not the
    // text of either cell. With Cyrillic letters the lower-casing has to work beyond ASCII.
    QTest::newRow("Name: case and spaces ignored, listed lower-case")
        << Rows{good(QStringLiteral("1"), [](ProductRowData& row) { row.name = QStringLiteral("Футболка"); }),
                good(QStringLiteral("2"),
                     [](ProductRowData& row) { row.name = QStringLiteral("  футболка "); })}
        << QStringLiteral("Name") << QStringLiteral("Duplicate names found: футболка. Resolve before upload.")
        << QStringList{QStringLiteral("0:name:red"), QStringLiteral("1:name:red")} << QStringList();
    QTest::newRow("Articul: case and spaces ignored, empty ones left out")
        << Rows{good(QStringLiteral("1"), [](ProductRowData& row) { row.articul = QStringLiteral("AB-1"); }),
                good(QStringLiteral("2")), good(QStringLiteral("3")),
                good(QStringLiteral("4"), [](ProductRowData& row) { row.articul = QStringLiteral("ab-1 "); })}
        << QStringLiteral("Articul")
        << QStringLiteral("Duplicate articuls found: ab-1. Resolve before upload.")
        << QStringList{QStringLiteral("0:articul:red"), QStringLiteral("3:articul:red")} << QStringList();
    // Name, code, articul and barcode are all equal here, so any of these checks would find a
    // duplicate. An empty result therefore proves that no check ran, and the names-only result
    // that the others stayed off.
    const Rows everything_shared{good(QStringLiteral("1"),
                                      [](ProductRowData& row) {
                                          row.name = QStringLiteral("Same");
                                          row.code = QStringLiteral("5");
                                          row.articul = QStringLiteral("A");
                                      }),
                                 good(QStringLiteral("1"), [](ProductRowData& row) {
                                     row.name = QStringLiteral("Same");
                                     row.code = QStringLiteral("5");
                                     row.articul = QStringLiteral("A");
                                 })};
    QTest::newRow("Default: no duplicate check")
        << everything_shared << QStringLiteral("Default") << QString() << QStringList() << QStringList();
    QTest::newRow("unknown field: no duplicate check")
        << everything_shared << QStringLiteral("Color") << QString() << QStringList() << QStringList();
    QTest::newRow("Name checks names only")
        << everything_shared << QStringLiteral("Name")
        << QStringLiteral("Duplicate names found: same. Resolve before upload.")
        << QStringList{QStringLiteral("0:name:red"), QStringLiteral("1:name:red")} << QStringList();
}

void UploadValidationTest::duplicateChecks() {
    QFETCH(Rows, rows);
    QFETCH(QString, field);
    QFETCH(QString, message);
    QFETCH(QStringList, highlights);
    QFETCH(QStringList, duplicateBarcodes);
    // The rows of this table must pass the row checks, or validation ends early and the duplicate
    // message is never seen. Keep codes whole numbers and barcodes filled when adding a case.
    const ValidationOutcome outcome = validate_rows(rows, GridSettings{0, 2, 0.0}, field);
    QCOMPARE(outcome.message, message);
    QCOMPARE(described(outcome.highlights), highlights);
    QCOMPARE(described(outcome.duplicate_barcodes), duplicateBarcodes);
}

// Whether a cost or price is negative is decided after rounding: at two decimals -0.004 becomes 0
// and passes, while -0.006 becomes -0.01 and is reported.
void UploadValidationTest::costRoundedAsTheGridReadsIt_data() {
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("reported");
    QTest::newRow("-0.3 at 0 decimals is 0") << 0 << -0.3 << false;
    QTest::newRow("-0.3 at 1 decimal") << 1 << -0.3 << true;
    QTest::newRow("-0.004 at 2 decimals is 0") << 2 << -0.004 << false;
    QTest::newRow("-0.006 at 2 decimals") << 2 << -0.006 << true;
}

void UploadValidationTest::costRoundedAsTheGridReadsIt() {
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(bool, reported);
    // The second setting is the number of decimals to which cost and price are rounded.
    const GridSettings settings{0, decimals, 0.0};
    const QString message = QStringLiteral("Rows with negative numeric values (qty/cost/price): 1.");
    // The empty field counts as Barcode, but a single row has nothing to duplicate, so the message
    // can only come from the row checks.
    const ValidationOutcome cost = validate_rows(
        {good(QStringLiteral("1"), [&](ProductRowData& row) { row.cost = value; })}, settings, QString());
    QCOMPARE(cost.message, reported ? message : QString());
    const ValidationOutcome price = validate_rows(
        {good(QStringLiteral("1"), [&](ProductRowData& row) { row.price = value; })}, settings, QString());
    QCOMPARE(price.message, reported ? message : QString());
    // Quantities are read as they are.
    const ValidationOutcome quantity = validate_rows(
        {good(QStringLiteral("1"), [&](ProductRowData& row) { row.quantity = value; })}, settings, QString());
    // Without rounding, each value of the table is below zero, so the message is expected even
    // where reported is false: -0.3 at 0 decimals passes as a cost and fails as a quantity.
    QCOMPARE(quantity.message, message);
}

// The cases expect comma, semicolon, tab, carriage return and line feed to split the text
// alongside the separator passed in. Spaces are trimmed from the ends of a value but do not split
// it.
void UploadValidationTest::splitMultiValues_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("empty") << QString() << QStringLiteral(",") << QStringList();
    QTest::newRow("only separators and blanks")
        << QStringLiteral(" ,; \t\r\n") << QStringLiteral(",") << QStringList();
    // The text ends in a separator, which leaves an empty last piece. It is dropped, as is the
    // second 4600001.
    QTest::newRow("mixed separators, repeat dropped")
        << QStringLiteral("4600001, 4600002;4600001\n") << QStringLiteral(",")
        << QStringList{QStringLiteral("4600001"), QStringLiteral("4600002")};
    QTest::newRow("empty separator is the comma")
        << QStringLiteral("a,b") << QString() << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("vertical bar and the others")
        << QStringLiteral("a|b,c") << QStringLiteral("|")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // "\r\n" is two separators in a row. The empty piece between them is dropped, so c follows b
    // directly.
    QTest::newRow("tab, carriage return, semicolon as separator")
        << QStringLiteral("a\tb\r\nc;d") << QStringLiteral(";")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    // Five pieces shrink to three: the later b and A are repeats, while a differs from A and
    // stays.
    QTest::newRow("repeats are case-sensitive, order of first appearance")
        << QStringLiteral("b, A, a, b, A") << QStringLiteral(",")
        << QStringList{QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a")};
    QTest::newRow("spaces inside a value stay")
        << QStringLiteral(" 46 01 ; 46 02 ") << QStringLiteral(",")
        << QStringList{QStringLiteral("46 01"), QStringLiteral("46 02")};
}

void UploadValidationTest::splitMultiValues() {
    QFETCH(QString, raw);
    QFETCH(QString, separator);
    QFETCH(QStringList, values);
    QCOMPARE(split_multi_values(raw, separator), values);
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// below the class, for its meta-object to be built.
TALDOR_REGISTER_TEST(UploadValidationTest);
#include "upload_validation_test.moc"
