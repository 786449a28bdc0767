/*
 * Checks that validating a product table before upload returns the right message and colours the
 * right cells. Each test fills a table, leaves some old highlights in it, runs prevalidate_table
 * and compares the message. It then compares the full map of coloured cells, so a missing colour
 * and an unexpected one both fail. The second argument of prevalidate_table affects which
 * duplicates are reported.
 */
#include "product_table/product_table.h"
#include "purchase/upload_validation.h"
#include "support/test_registry.h"

#include <QBrush>
#include <QTest>
#include <map>

using namespace taldor;

namespace {

using Colors = std::map<std::pair<int, int>, QString>; // (row, column) -> colour name

// Such a row passes validation as long as its barcode is neither empty nor repeated, so a test
// spoils only what it wants reported.
ProductRowData row_with(const QString& barcode) {
    ProductRowData row;
    row.name = QStringLiteral("Товар");
    row.barcode = barcode;
    row.quantity = 1;
    return row;
}

// Every coloured cell of the grid.
Colors colored_cells(const ProductTable& table) {
    Colors colors;
    const ProductTableModel* model = table.product_model();
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < COLUMN_COUNT; ++column) {
            const QVariant background = model->index(row, column).data(Qt::BackgroundRole);
            if (background.isValid()) {
                // QColor::name() gives lower-case #rrggbb, so expected colours must be spelled
                // that way to match.
                colors[{row, column}] = background.value<QBrush>().color().name();
            }
        }
    }
    return colors;
}

} // namespace

class TableValidationTest : public QObject {
    Q_OBJECT

private slots:
    void problemsColouredAndOldHighlightsCleared();
    void duplicateBarcodesColouredByTheGrid();
    void duplicateCodesColoured();
    void passingTableLeavesNoHighlight();
};

void TableValidationTest::problemsColouredAndOldHighlightsCleared() {
    ProductTable table;
    ProductRowData negative = row_with(QStringLiteral("2"));
    // Two negative values colour two cells of this row, but the message names the row once. The
    // ICPS is wrong because it has 3 digits instead of 17.
    negative.quantity = -1;
    negative.price = -5;
    negative.icps = QStringLiteral("123");
    table.replace_with_rows({row_with(QString()), negative});
    // Left from before: a checked column (cleared) and an unchecked one (kept).
    table.set_cell_highlight(0, COL_NAME, PROBLEM_COLOR);
    table.set_cell_highlight(1, COL_GROUP, QStringLiteral("#00ff00"));

    const QString message = prevalidate_table(table, QStringLiteral("Barcode"));
    // The message counts rows from 1: index 0, without a barcode, is reported as 1, and index 1 as
    // 2.
    QCOMPARE(message, QStringLiteral("Rows without barcode: 1.\nPlease fix highlighted cells.\n"
                                     "Rows with negative numeric values (qty/cost/price): 2.\n"
                                     "Rows with invalid ICPS (must be 17 digits): 2."));
    const Colors expected{{{0, COL_BARCODE}, QStringLiteral("#fff9c4")},
                          {{1, COL_QTY}, QStringLiteral("#ffebee")},
                          {{1, COL_PRICE}, QStringLiteral("#ffebee")},
                          {{1, COL_ICPS}, QStringLiteral("#ffebee")},
                          {{1, COL_GROUP}, QStringLiteral("#00ff00")}};
    QVERIFY(colored_cells(table) == expected);
}

void TableValidationTest::duplicateBarcodesColouredByTheGrid() {
    ProductTable table;
    // A cell may hold several barcodes separated by commas, and blanks around them do not count.
    // Rows 0 and 2 therefore share 111, though their texts differ.
    table.replace_with_rows({row_with(QStringLiteral("111,222")), row_with(QStringLiteral("333")),
                             row_with(QStringLiteral(" 111"))});
    // Row 1 has a barcode of its own, so this colour must be gone afterwards.
    table.set_cell_highlight(1, COL_BARCODE, PROBLEM_COLOR);
    QCOMPARE(prevalidate_table(table, QStringLiteral("Barcode")),
             QStringLiteral("Duplicate barcodes found: 111. Resolve before upload."));
    const Colors expected{{{0, COL_BARCODE}, QStringLiteral("#ffebee")},
                          {{2, COL_BARCODE}, QStringLiteral("#ffebee")}};
    QVERIFY(colored_cells(table) == expected);
}

void TableValidationTest::duplicateCodesColoured() {
    ProductTable table;
    // Rows 0 and 1 share barcode 1, but with "Code" only the equal codes 5 of rows 0 and 2 are
    // reported and coloured. Row 1 gets no code and is not taken for a duplicate.
    std::vector<ProductRowData> rows{row_with(QStringLiteral("1")), row_with(QStringLiteral("1")),
                                     row_with(QStringLiteral("3"))};
    rows[0].code = QStringLiteral("5");
    rows[2].code = QStringLiteral("5");
    table.replace_with_rows(rows);
    QCOMPARE(prevalidate_table(table, QStringLiteral("Code")),
             QStringLiteral("Duplicate codes found: 5. Resolve before upload."));
    const Colors expected{{{0, COL_CODE}, QStringLiteral("#ffebee")},
                          {{2, COL_CODE}, QStringLiteral("#ffebee")}};
    QVERIFY(colored_cells(table) == expected);
}

void TableValidationTest::passingTableLeavesNoHighlight() {
    ProductTable table;
    table.replace_with_rows({row_with(QStringLiteral("1")), row_with(QStringLiteral("2"))});
    table.set_cell_highlight(0, COL_BARCODE, MISSING_BARCODE_COLOR);
    table.set_cell_highlight(1, COL_COST, PROBLEM_COLOR);
    // An empty message means that the table passed. Old colours in checked columns go in this case
    // too, not only when new problems are found.
    QCOMPARE(prevalidate_table(table, QStringLiteral("Default")), QString());
    QVERIFY(colored_cells(table).empty());
}

TALDOR_REGISTER_TEST(TableValidationTest);
#include "table_validation_test.moc"
