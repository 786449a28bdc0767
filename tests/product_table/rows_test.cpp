/*
 * Checks the operations that add, remove, copy and mark whole rows of a ProductTable. A typical
 * slot fills a GridFixture, calls one table method, and then reads names, colour and size pairs or
 * full rows back. QSignalSpy objects are created after the setup, so they record only what the
 * tested calls send. Two rules return in several tests: the grid does not stay without rows, and
 * positions outside the grid are ignored without an error.
 */
#include "grid_fixture.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

using namespace taldor;
using taldor::testing::fill_names;
using taldor::testing::GridFixture;
using taldor::testing::names_of;
using taldor::testing::settle;

namespace {

// Gives one "colour/size" text per row in grid order, so a row with neither reads as "/" and a
// whole grid can be compared in one step.
QStringList colors_and_sizes(const ProductTable& table) {
    QStringList pairs;
    for (int row = 0; row < table.rowCount(); ++row) {
        pairs.append(table.get_text(row, COL_COLOR) + QLatin1Char('/') + table.get_text(row, COL_SIZE));
    }
    return pairs;
}

} // namespace

class RowsTest : public QObject {
    Q_OBJECT

private slots:
    void newGridHoldsOneBlankRow();
    void gridNeverRunsOutOfRows_data();
    void gridNeverRunsOutOfRows();
    void removeRowsTakesDistinctPositionsFromTheTop();
    void removalOnTheModelIsRefilledLater();
    void setRowCountAcceptsOnlyZero();
    void duplicateInsertsACopyBelow();
    void defaultUnitReachesRowsWithoutUnit();
    void newRowsTakeTheDefaultUnit();
    void barcodesMapUsesThePrimaryBarcode();
    void duplicateBarcodesAreHighlighted();
    void highlightsByColourName();
    void variationsAreColourMajor();
    void variationsWithOnlyColoursKeepTheSize();
    void variationsCopyEverythingElse();
    void variationsWithNothingChosenChangeNothing();
    void selectionHelpers();
};

// Builds a plain ProductTable without the fixture, so these are the values the table has by
// itself. A current row of -1 means that no cell is current yet.
void RowsTest::newGridHoldsOneBlankRow() {
    ProductTable table;
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.columnCount(), 19);
    QCOMPARE(table.product_model()->row_data(0), ProductRowData{});
    QCOMPARE(table.currentRow(), -1);
    QVERIFY(!table.has_variation_picker());
}

// Each label names a way to empty the grid, and the slot below picks its call by that text. The
// last branch there is a plain else, so a new label needs its own branch or it would run
// replace_with_rows.
void RowsTest::gridNeverRunsOutOfRows_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("remove_rows") << "remove_rows";
    QTest::newRow("delete_selected_row") << "delete_selected_row";
    QTest::newRow("clear_rows") << "clear_rows";
    QTest::newRow("setRowCount(0)") << "setRowCount";
    QTest::newRow("replace_with_dicts([])") << "replace_with_dicts";
    QTest::newRow("replace_with_rows([])") << "replace_with_rows";
}

void RowsTest::gridNeverRunsOutOfRows() {
    QFETCH(QString, how);
    // The default mark-up of 12 tells a fresh row from a leftover one: the old row has a name and
    // quantity 3, the refilled one must have no name, mark-up 12 and a total quantity of 0.
    GridFixture grid(0, 0, 12);
    grid->set_text(0, COL_NAME, QStringLiteral("only"));
    grid->set_number(0, COL_QTY, 3);
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    if (how == QLatin1String("remove_rows")) {
        grid->remove_rows({0});
    } else if (how == QLatin1String("delete_selected_row")) {
        // delete_selected_row takes its row from the view, so a cell is made current first.
        grid->setCurrentIndex(grid->product_model()->index(0, COL_NAME));
        grid->delete_selected_row();
    } else if (how == QLatin1String("clear_rows")) {
        grid->clear_rows();
    } else if (how == QLatin1String("setRowCount")) {
        grid->setRowCount(0);
    } else if (how == QLatin1String("replace_with_dicts")) {
        grid->replace_with_dicts(std::vector<nlohmann::ordered_json>{});
    } else {
        grid->replace_with_rows({});
    }
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->get_text(0, COL_NAME), QString());
    QCOMPARE(grid.row(0).margin_percent, 12.0); // a fresh row, with the default mark-up
    // Has to stand before last(), which must not be called on an empty list; a failed QVERIFY
    // leaves the slot.
    QVERIFY(totals.count() > 0);
    QCOMPARE(totals.last().at(0).toDouble(), 0.0);
}

void RowsTest::removeRowsTakesDistinctPositionsFromTheTop() {
    GridFixture grid;
    fill_names(*grid, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    // Positions refer to the grid before the call. Rows 0 and 2 go, 17 and -1 are ignored, and the
    // second 2 has no effect: removing index 2 twice would take "d" as well, and removing 0 first
    // would shift the others.
    grid->remove_rows({2, 0, 2, 17, -1});
    QCOMPARE(names_of(*grid), (QStringList{QStringLiteral("b"), QStringLiteral("d")}));
    QSignalSpy removed(grid->product_model(), &QAbstractItemModel::rowsRemoved);
    grid->remove_rows({});
    QCOMPARE(removed.count(), 0);
    // The spy is still recording here, so the count of 1 below also depends on fill_names growing
    // the grid without removing rows.
    fill_names(*grid, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                       QStringLiteral("e")});
    grid->remove_rows({1, 2, 3, 4});
    QCOMPARE(removed.count(), 1); // neighbours go in one step
    QCOMPARE(names_of(*grid), QStringList{QStringLiteral("a")});
}

void RowsTest::removalOnTheModelIsRefilledLater() {
    GridFixture grid;
    // Goes past the table straight to the model. The blank row is then added later and not inside
    // this call, so settle() has to come before the count is read.
    grid->product_model()->remove_row(0);
    settle();
    QCOMPARE(grid->rowCount(), 1);
}

void RowsTest::setRowCountAcceptsOnlyZero() {
    GridFixture grid;
    fill_names(*grid, {QStringLiteral("a"), QStringLiteral("b")});
    try {
        // An unsupported count throws before anything changes. Should it return normally, QFAIL
        // ends the slot; otherwise the handler checks the exact message, and the names afterwards
        // show that both rows are intact.
        grid->setRowCount(5);
        QFAIL("setRowCount(5) did not fail");
    } catch (const std::invalid_argument& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("setRowCount is only supported for count=0"));
    }
    QCOMPARE(names_of(*grid), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void RowsTest::duplicateInsertsACopyBelow() {
    GridFixture grid(0, 0);
    fill_names(*grid, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    grid->set_number(1, COL_QTY, 2);
    grid->set_number(1, COL_COST, 10);
    grid->set_unit(1, QStringLiteral("шт"), 1);
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    // The copy goes directly below its source and takes over the amounts and the unit too. Each of
    // the two rows costs 2 * 10 = 20, so the total cost becomes 40.
    grid->duplicate_row(1);
    QCOMPARE(names_of(*grid), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b"),
                                           QStringLiteral("c")}));
    QCOMPARE(grid.row(2), grid.row(1));
    QCOMPARE(totals.last().at(1).toDouble(), 40.0);
    // With four rows the last valid position is 3, so both 4 and -1 are outside and add nothing.
    grid->duplicate_row(4);
    grid->duplicate_row(-1);
    QCOMPARE(grid->rowCount(), 4);
}

// Follows a default unit as it is set, fails to match and is set again. Only a row with neither
// label nor ID counts as having no unit.
void RowsTest::defaultUnitReachesRowsWithoutUnit() {
    GridFixture grid;
    grid->add_empty_row();
    grid->add_empty_row();
    grid->set_text(1, COL_UNIT, QStringLiteral("упак")); // a label without ID stays
    grid->set_unit(2, QString(), 9);                     // an ID without label stays too
    const QList<UnitValue> units{{QStringLiteral("шт"), 1}, {QStringLiteral("кг"), 2}};
    // Giving the options alone selects no default, so row 0 remains without a unit.
    grid->set_unit_options(units);
    QCOMPARE(grid->default_unit_id(), std::nullopt);
    QCOMPARE(grid->get_unit(0), UnitValue{});
    QSignalSpy changed(grid->product_model(), &QAbstractItemModel::dataChanged);
    // Fills the existing rows that lack a unit as well as setting the default. Of the three rows
    // only row 0 qualifies, hence one dataChanged.
    grid->set_default_unit_id(1);
    QCOMPARE(grid->get_unit(0), (UnitValue{QStringLiteral("шт"), 1}));
    QCOMPARE(grid->get_unit(1), (UnitValue{QStringLiteral("упак"), std::nullopt}));
    QCOMPARE(grid->get_unit(2), (UnitValue{QString(), 9}));
    QCOMPARE(changed.count(), 1);
    // A default that is not a number, or one that no option carries, gives no unit.
    grid->set_default_unit_id(QStringLiteral("abc"));
    // The new row gets index 3 and stays without a unit, which the next steps use: 77 matches no
    // option and leaves it empty, then the text "2" is read as ID 2 and fills it.
    QCOMPARE(grid->get_unit(grid->add_empty_row()), UnitValue{});
    grid->set_default_unit_id(77);
    QCOMPARE(grid->get_unit(3), UnitValue{});
    grid->set_unit_options(units, QStringLiteral("2"));
    QCOMPARE(grid->get_unit(3), (UnitValue{QStringLiteral("кг"), 2}));
}

void RowsTest::newRowsTakeTheDefaultUnit() {
    GridFixture grid;
    grid->set_unit_options({{QStringLiteral("шт"), 1}}, 1);
    const int row = grid->add_empty_row();
    QCOMPARE(grid->get_unit(row), (UnitValue{QStringLiteral("шт"), 1}));
    grid->replace_with_dicts(nlohmann::ordered_json::parse(R"([{"name": "no unit"}])"));
    QCOMPARE(grid->get_unit(0), UnitValue{}); // reading never applies the default unit
}

void RowsTest::barcodesMapUsesThePrimaryBarcode() {
    GridFixture grid;
    // The primary barcode is the trimmed part before the first comma. Row 0 counts as 111 and not
    // as 222, row 1 has none, and row 4 is left out because its first part is blank; 333 does not
    // take its place.
    const QStringList barcodes{QStringLiteral(" 111 , 222"), QString(), QStringLiteral("222"),
                               QStringLiteral("111"), QStringLiteral(" , 333")};
    // A new grid starts with one row, so this adds four to give each barcode text its own row.
    while (grid->rowCount() < barcodes.size()) {
        grid->add_empty_row();
    }
    for (int row = 0; row < barcodes.size(); ++row) {
        grid->set_text(row, COL_BARCODE, barcodes.at(row));
    }
    const QList<BarcodeRows> expected{{QStringLiteral("111"), {0, 3}}, {QStringLiteral("222"), {2}}};
    QCOMPARE(grid->barcodes_map(), expected);
}

// The barcode map is passed in by hand and the cells stay empty, so marking depends on the given
// positions and not on the grid's text. A barcode with two or more rows is marked, one with a
// single row is not.
void RowsTest::duplicateBarcodesAreHighlighted() {
    GridFixture grid;
    for (int i = 0; i < 3; ++i) {
        grid->add_empty_row();
    }
    ProductTableModel* model = grid->product_model();
    grid->set_cell_highlight(3, COL_BARCODE, QStringLiteral("#fff9c4"));
    grid->set_cell_highlight(3, COL_NAME, QStringLiteral("#ffebee"));
    grid->highlight_duplicate_barcodes({{QStringLiteral("111"), {0, 2}}, {QStringLiteral("222"), {1}}});
    const auto brush = [&](int row, int column) {
        return model->index(row, column).data(Qt::BackgroundRole).value<QBrush>();
    };
    QCOMPARE(brush(0, COL_BARCODE).color(), QColor(QStringLiteral("#ffebee")));
    // A default QBrush has no pattern and paints nothing, so the style is checked along with the
    // colour.
    QCOMPARE(brush(0, COL_BARCODE).style(), Qt::SolidPattern);
    QCOMPARE(brush(2, COL_BARCODE).color(), QColor(QStringLiteral("#ffebee")));
    QVERIFY(!model->has_background(1, COL_BARCODE));
    QVERIFY(!model->has_background(3, COL_BARCODE)); // cleared first
    QVERIFY(model->has_background(3, COL_NAME));     // other columns untouched

    // Each call clears the barcode column before marking, so rows 0 and 2 lose their colour now
    // that 111 has one row left.
    grid->highlight_duplicate_barcodes({{QStringLiteral("111"), {0}}});
    QVERIFY(!model->has_background(0, COL_BARCODE));
    QVERIFY(!model->has_background(2, COL_BARCODE));
}

void RowsTest::highlightsByColourName() {
    GridFixture grid;
    ProductTableModel* model = grid->product_model();
    grid->set_cell_highlight(0, COL_CODE, QStringLiteral("#fff9c4"));
    QVERIFY(model->has_background(0, COL_CODE));
    // A name that is not a colour is ignored and the old highlight stays. An empty name, used
    // next, is the way to remove it.
    grid->set_cell_highlight(0, COL_CODE, QStringLiteral("not a colour"));
    QVERIFY(model->has_background(0, COL_CODE));
    grid->set_cell_highlight(0, COL_CODE, QString());
    QVERIFY(!model->has_background(0, COL_CODE));
    grid->set_cell_highlight(0, COL_CODE, QStringLiteral("#fff9c4"));
    grid->set_cell_highlight(0, COL_ICPS, QStringLiteral("#fff9c4"));
    // With a list, clearing is limited to those columns; without one, as below, the code column
    // loses its highlight too.
    grid->clear_highlights(QList<int>{COL_ICPS});
    QVERIFY(model->has_background(0, COL_CODE));
    QVERIFY(!model->has_background(0, COL_ICPS));
    grid->clear_highlights();
    QVERIFY(!model->has_background(0, COL_CODE));
}

void RowsTest::variationsAreColourMajor() {
    GridFixture grid;
    fill_names(*grid, {QStringLiteral("model"), QStringLiteral("next")});
    grid->set_text(0, COL_COLOR, QStringLiteral("черный"));
    // Texts are trimmed, and blanks and repeats dropped, which leaves two colours and two sizes.
    // Of the four combinations the first goes into row 0 itself and three rows are inserted below
    // it, so "next" moves from index 1 to 4. Sizes run fastest within a colour.
    grid->_create_variations(0,
                             {QStringLiteral("черный"), QStringLiteral(" белый "), QStringLiteral("белый")},
                             {QStringLiteral("S"), QStringLiteral("M"), QString()});
    QCOMPARE(colors_and_sizes(*grid),
             (QStringList{QStringLiteral("черный/S"), QStringLiteral("черный/M"), QStringLiteral("белый/S"),
                          QStringLiteral("белый/M"), QStringLiteral("/")}));
    QCOMPARE(grid->get_text(4, COL_NAME), QStringLiteral("next"));
    // On the last row the new rows are appended in order; letter case tells colours apart.
    grid->_create_variations(4, {QStringLiteral("Белый"), QStringLiteral("белый")}, {});
    QCOMPARE(colors_and_sizes(*grid).mid(4),
             (QStringList{QStringLiteral("Белый/"), QStringLiteral("белый/")}));
    grid->_create_variations(9, {QStringLiteral("x")}, {}); // outside: nothing
    QCOMPARE(grid->rowCount(), 6);
}

void RowsTest::variationsWithOnlyColoursKeepTheSize() {
    GridFixture grid;
    grid->set_text(0, COL_SIZE, QStringLiteral("42"));
    // An empty list leaves that field alone: the size 42 is carried into each new row instead of
    // being cleared.
    grid->_create_variations(0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {});
    QCOMPARE(colors_and_sizes(*grid),
             (QStringList{QStringLiteral("a/42"), QStringLiteral("b/42"), QStringLiteral("c/42")}));
}

void RowsTest::variationsCopyEverythingElse() {
    GridFixture grid(0, 0);
    grid->set_text(0, COL_NAME, QStringLiteral("Платье"));
    grid->set_text(0, COL_BARCODE, QStringLiteral("4600000000001"));
    grid->set_text(0, COL_CODE, QStringLiteral("77"));
    grid->set_text(0, COL_ID, QStringLiteral("1001"));
    grid->set_unit(0, QStringLiteral("шт"), 1);
    grid->set_number(0, COL_QTY, 2);
    grid->set_number(0, COL_COST, 100);
    grid->set_number(0, COL_PRICE, 150);
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    // One colour and two sizes give two rows: the source becomes red/S and the new row red/M.
    // Barcode, code and ID are copied unchanged as well.
    grid->_create_variations(0, {QStringLiteral("red")}, {QStringLiteral("S"), QStringLiteral("M")});
    QCOMPARE(grid->rowCount(), 2);
    // Taken from row 0 after the call, when it already holds the new colour and size, so the size
    // is the one difference left to set.
    ProductRowData expected = grid.row(0);
    expected.size = QStringLiteral("M");
    QCOMPARE(grid.row(1), expected);
    QCOMPARE(grid.row(1).cost_amount, 200.0);
    QCOMPARE(grid.row(1).price_amount, 300.0);
    // The third signal argument is the total price: two rows of 2 * 150.
    QCOMPARE(totals.last().at(2).toDouble(), 600.0);
}

void RowsTest::variationsWithNothingChosenChangeNothing() {
    GridFixture grid;
    grid->set_text(0, COL_COLOR, QStringLiteral("синий"));
    grid->set_text(0, COL_SIZE, QStringLiteral("L"));
    QSignalSpy changed(grid->product_model(), &QAbstractItemModel::dataChanged);
    // A list of blank texts counts as empty. With nothing left to combine, the method neither
    // clears the old colour and size nor sends dataChanged.
    grid->_create_variations(0, {}, {QStringLiteral("  ")});
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(colors_and_sizes(*grid), QStringList{QStringLiteral("синий/L")});
    QCOMPARE(changed.count(), 0);
}

void RowsTest::selectionHelpers() {
    GridFixture grid;
    grid->add_empty_row();
    grid->ensure_selection(1);
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(grid->selectionModel()->selectedRows().first().row(), 1);
    // The grid has rows 0 and 1, so 5 is outside, and the selection made before stays on row 1.
    grid->ensure_selection(5);
    QCOMPARE(grid->selectionModel()->selectedRows().first().row(), 1);
    grid->setCurrentIndex(grid->product_model()->index(1, COL_ID));
    QCOMPARE(grid->currentRow(), 1);
    // The index must equal one made by the product model itself, as QModelIndex comparison
    // includes the model as well as the row and column.
    QCOMPARE(grid->current_model_index(), grid->product_model()->index(1, COL_ID));
    QVERIFY(grid->iterate_rows() == grid->product_model()->rows());
}

TALDOR_REGISTER_TEST(RowsTest);
#include "rows_test.moc"
