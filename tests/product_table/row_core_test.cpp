/*
 * Runs the row functions on hand-built ProductRowData values, passing the GridSettings to each
 * call that needs it; its second number sets the decimals of money and its third the default
 * mark-up. One slot pair is table-driven: QtTest fills the table from the slot ending in _data,
 * then runs the slot of the same name once per table row. The other slots hold their input and
 * expected values inline. No state is shared, so the slots may run in any order.
 */
#include "product_table/row_arithmetic.h"
#include "product_table/row_dict.h"
#include "support/test_registry.h"

#include <QTest>
#include <nlohmann/json.hpp>

using namespace taldor;
using json = nlohmann::ordered_json;

// QtTest stores table cells as metatypes, and this macro has to stand at global scope, outside the
// namespace below.
Q_DECLARE_METATYPE(ColumnSet)
Q_DECLARE_METATYPE(ProductRowData)

namespace {

ColumnSet columns(std::initializer_list<int> list) {
    ColumnSet set;
    for (int column : list) {
        set.set(static_cast<size_t>(column));
    }
    return set;
}

// Leaves both amount fields at their defaults, so a case that needs an amount has to set it by
// hand.
ProductRowData priced_row(double quantity, double cost, double margin, double price) {
    ProductRowData row;
    row.quantity = quantity;
    row.cost = cost;
    row.margin_percent = margin;
    row.price = price;
    return row;
}

} // namespace

// The row arithmetic and the row dictionary on plain rows, without any grid.
class RowCoreTest : public QObject {
    Q_OBJECT

private slots:
    void derivationFollowsTheChangedColumn_data();
    void derivationFollowsTheChangedColumn();
    void dictionaryRoundTripKeepsEveryField();
    void dictionaryReadsWithTheSettings();
    void totalsRoundToTheSettings();
};

void RowCoreTest::derivationFollowsTheChangedColumn_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<ProductRowData>("before");
    QTest::addColumn<ProductRowData>("after");
    QTest::addColumn<ColumnSet>("changed");

    // 100 plus 25 % is 125, and quantity 2 gives amounts of 200 and 250. The edited column itself
    // is not in the changed set.
    QTest::newRow("cost gives the price by the mark-up") << COL_COST << priced_row(2, 100, 25, 0) << [] {
        ProductRowData row = priced_row(2, 100, 25, 125);
        row.cost_amount = 200;
        row.price_amount = 250;
        return row;
    }() << columns({COL_PRICE, COL_COST_AMOUNT, COL_PRICE_AMOUNT});
    // 500 over a cost of 10 would be 4900 %, so the cap applies while the price stays 500.
    QTest::newRow("price gives the mark-up, capped at 1000 %")
        << COL_PRICE << priced_row(0, 10, 0, 500) << priced_row(0, 10, 1000, 500) << columns({COL_MARGIN});
    // 10 / 4 = 2.5 for the cost, plus 50 % is 3.75 for the price, times 4 is 15.
    QTest::newRow("cost amount gives the cost, then the price") << COL_COST_AMOUNT <<
        [] {
            ProductRowData row = priced_row(4, 0, 50, 0);
            row.cost_amount = 10;
            return row;
        }() <<
        [] {
            ProductRowData row = priced_row(4, 2.5, 50, 3.75);
            row.cost_amount = 10;
            row.price_amount = 15;
            return row;
        }() << columns({COL_COST, COL_PRICE, COL_PRICE_AMOUNT});
    // With quantity 0 no unit price can be worked out, so 99 is dropped and price 7 stays. Here
    // the edited column does count as changed.
    QTest::newRow("an amount without quantity is cleared") << COL_PRICE_AMOUNT << [] {
        ProductRowData row = priced_row(0, 0, 0, 7);
        row.price_amount = 99;
        return row;
    }() << priced_row(0, 0, 0, 7) << columns({COL_PRICE_AMOUNT});
    // The amounts stay unset although 3 * 1 would give 3, so nothing is recalculated.
    QTest::newRow("text columns derive nothing")
        << COL_NAME << priced_row(3, 1, 0, 0) << priced_row(3, 1, 0, 0) << ColumnSet();
}

void RowCoreTest::derivationFollowsTheChangedColumn() {
    QFETCH(int, column);
    QFETCH(ProductRowData, before);
    QFETCH(ProductRowData, after);
    QFETCH(ColumnSet, changed);
    ProductRowData row = before;
    QCOMPARE(derive_after_change(row, column, GridSettings{0, 2, 0.0}).to_string(), changed.to_string());
    QCOMPARE(row.price, after.price);
    QCOMPARE(row.cost, after.cost);
    QCOMPARE(row.margin_percent, after.margin_percent);
    QVERIFY(row == after);
}

void RowCoreTest::dictionaryRoundTripKeepsEveryField() {
    ProductRowData row = priced_row(1.5, 10.25, 40, 14.35);
    row.articul = QStringLiteral("A-1");
    row.name = QStringLiteral("Платье «Лето»");
    row.group = QStringLiteral("Одежда/Платья");
    row.unit_label = QStringLiteral("шт");
    row.unit_id = 7;
    row.last_purchase_cost = QStringLiteral("9.90");
    row.barcode = QStringLiteral("4600000000015, 4600000000022");
    row.code = QStringLiteral("000123");
    row.item_id = QStringLiteral("812");
    const GridSettings settings{2, 2, 0.0};
    // Both rows pass through this step before they are compared, so their amounts come from the
    // same calculation.
    initialize_amount_fields(row, settings);

    const json dict = row_to_dict(row);
    QCOMPARE(QString::fromStdString(dict.dump()).count(QStringLiteral("\"unit_")), 3);
    QCOMPARE(dict.begin().key(), std::string("articul"));
    // Relies on ordered_json keeping insertion order; sorted keys would not end with "id".
    QCOMPARE(std::prev(dict.end()).key(), std::string("id"));
    ProductRowData back = row_from_dict(dict, settings);
    initialize_amount_fields(back, settings);
    QVERIFY(back == row);
    QCOMPARE(rows_to_json_list({row, back}).size(), size_t(2));
}

void RowCoreTest::dictionaryReadsWithTheSettings() {
    const GridSettings settings{0, 1, 30.0};
    const ProductRowData row = row_from_dict(
        json{{"cost", "12.36"}, {"price", 20.04}, {"quantity", "x"}, {"item_id", 0}, {"id", ""}}, settings);
    QCOMPARE(row.cost, 12.4);
    QCOMPARE(row.price, 20.0);
    QCOMPARE(row.quantity, 0.0);
    QCOMPARE(row.margin_percent, 30.0); // no mark-up given: the default
    QVERIFY(row.item_id.isEmpty());
    // An explicit 0 is a real mark-up and does not bring in the default of 30.
    QCOMPARE(row_from_dict(json{{"margin_percent", 0}}, settings).margin_percent, 0.0);
    QCOMPARE(row_from_dict(json::array(), settings).margin_percent, 30.0);
}

void RowCoreTest::totalsRoundToTheSettings() {
    // The sum is rounded, not the single rows: 0.125 + 0.25 = 0.375, while rounding 0.125 to 0.12
    // first would end at 0.37.
    const std::vector<ProductRowData> rows{priced_row(1.25, 0.1, 0, 0.2), priced_row(1.25, 0.2, 0, 0.1)};
    const GridTotals totals = compute_totals(rows, GridSettings{1, 2, 0.0});
    QCOMPARE(totals.quantity, 2.5);
    QCOMPARE(totals.cost, 0.38); // 0.375 is an exact tie: the even digit
    QCOMPARE(totals.price, 0.38);
}

TALDOR_REGISTER_TEST(RowCoreTest);
#include "row_core_test.moc"
