/*
 * Pins how a product row's numbers follow from one another: price from cost and mark-up, mark-up
 * from price, unit values from amounts, and totals from the rows. A test writes cells through the
 * table, which derives the dependent values on each write, then reads the stored row data, the
 * shown text or the last totalsChanged signal. Stored and shown values are read separately because
 * they may differ in precision. The order of writes matters, since each derivation uses what the
 * row holds at that moment. Further tests cover formatting, rounding, the default mark-up and the
 * conversion of values to text.
 */
#include "grid_fixture.h"
#include "product_table/line_edit_delegates.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <tuple>

using namespace taldor;
using taldor::testing::GridFixture;
using taldor::testing::Writes;

namespace {

using Totals = std::tuple<double, double, double>;

// The six fields stand in the same order as the `expected` list of the dependency table.
struct Numbers {
    double quantity, cost, margin, price, cost_amount, price_amount;
};

// The braces fill Numbers by position, so this order must follow the field order of the struct.
Numbers numbers_of(const ProductRowData& row) {
    return {row.quantity, row.cost, row.margin_percent, row.price, row.cost_amount, row.price_amount};
}

// Arguments come as quantity, cost and price. The spy must have recorded at least one signal,
// because last() on an empty list is not allowed.
Totals last_totals(const QSignalSpy& spy) {
    const QList<QVariant> args = spy.last();
    return {args.at(0).toDouble(), args.at(1).toDouble(), args.at(2).toDouble()};
}

} // namespace

// Lets a QVariant hold Writes, which test data columns and QFETCH depend on.
Q_DECLARE_METATYPE(Writes)

class ArithmeticTest : public QObject {
    Q_OBJECT

private slots:
    void dependencyTable_data();
    void dependencyTable();
    void markUpKeepsFullPrecisionAndPriceFollowsCost();
    void priceSetWithoutCostIsReplacedOnceCostArrives();
    void totalsComeFromRowProductsNotShownAmounts();
    void newRowsTakeTheDefaultMarkUp();
    void formatters_data();
    void formatters();
    void moneyRoundingTiesToEven_data();
    void moneyRoundingTiesToEven();
    void precisionChangeReroundsAmountsOnly();
    void defaultMarginIsReadAndClamped_data();
    void defaultMarginIsReadAndClamped();
    void defaultMarginReachesBlankRowsOnly();
    void textCoercion_data();
    void textCoercion();
    void typedAccessors();
};

// In each row the setup writes are applied in order, then one write is tested. The expectation
// names all six values, so a column that should have stayed put is checked too.
void ArithmeticTest::dependencyTable_data() {
    QTest::addColumn<int>("money_decimals");
    QTest::addColumn<Writes>("setup");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QList<double>>("expected"); // quantity, cost, margin, price, cost amount, price amount
    QTest::addColumn<bool>("totals_emitted");

    // Price is 100 × 1.30 = 130, then the amounts are 2 × 100 = 200 and 2 × 130 = 260.
    QTest::newRow("quantity: amounts") << 0 << Writes{{COL_MARGIN, 30}, {COL_COST, 100}} << int(COL_QTY)
                                       << QVariant(2) << QList<double>{2, 100, 30, 130, 200, 260} << true;
    // Price is 10 × 1.5 = 15, so the amounts are 20 and 30.
    QTest::newRow("cost: price by mark-up, amounts")
        << 0 << Writes{{COL_QTY, 2}, {COL_MARGIN, 50}} << int(COL_COST) << QVariant(10)
        << QList<double>{2, 10, 50, 15, 20, 30} << true;
    QTest::newRow("mark-up: price, amounts")
        << 0 << Writes{{COL_QTY, 1}, {COL_COST, 200}} << int(COL_MARGIN) << QVariant(25)
        << QList<double>{1, 200, 25, 250, 200, 250} << true;
    // The mark-up becomes 33.333… and is stored unrounded, although money has 0 decimals here.
    QTest::newRow("price: mark-up at full precision")
        << 0 << Writes{{COL_QTY, 1}, {COL_COST, 3}} << int(COL_PRICE) << QVariant(4)
        << QList<double>{1, 3, (4.0 - 3.0) / 3.0 * 100.0, 4, 3, 4} << true;
    // 100 / 3 rounds to a cost of 33, and the price 33 × 1.1 = 36.3 rounds to 36. The amounts are
    // computed back from these, so the typed 100 ends up as 3 × 33 = 99.
    QTest::newRow("cost amount: cost, price by mark-up, amount re-derived")
        << 0 << Writes{{COL_QTY, 3}, {COL_MARGIN, 10}} << int(COL_COST_AMOUNT) << QVariant(100)
        << QList<double>{3, 33, 10, 36, 99, 108} << true;
    // Price is 100 / 4 = 25, and the mark-up is (25 − 20) / 20 = 25 %.
    QTest::newRow("price amount: price, mark-up from price")
        << 0 << Writes{{COL_QTY, 4}, {COL_COST, 20}} << int(COL_PRICE_AMOUNT) << QVariant(100)
        << QList<double>{4, 20, 25, 25, 80, 100} << true;
    // With quantity 0 there is nothing to divide by: the cost stays 5, the price 5 × 1.2 = 6, and
    // the typed 500 is dropped. The totals signal still comes.
    QTest::newRow("cost amount without quantity goes back to 0")
        << 0 << Writes{{COL_MARGIN, 20}, {COL_COST, 5}} << int(COL_COST_AMOUNT) << QVariant(500)
        << QList<double>{0, 5, 20, 6, 0, 0} << true;
    QTest::newRow("price amount without quantity goes back to 0")
        << 0 << Writes{{COL_MARGIN, 20}, {COL_COST, 5}} << int(COL_PRICE_AMOUNT) << QVariant(500)
        << QList<double>{0, 5, 20, 6, 0, 0} << true;
    // A mark-up is a share of the cost, so with cost 0 none can be derived and the 20 stays.
    QTest::newRow("price without cost leaves the mark-up")
        << 0 << Writes{{COL_MARGIN, 20}} << int(COL_PRICE) << QVariant(50)
        << QList<double>{0, 0, 20, 50, 0, 0} << true;
    // Deriving the price here would give 0 × 1.4 = 0 and wipe out the typed 50.
    QTest::newRow("mark-up without cost leaves the price")
        << 0 << Writes{{COL_PRICE, 50}} << int(COL_MARGIN) << QVariant(40)
        << QList<double>{0, 0, 40, 50, 0, 0} << true;
    // The derived mark-up would be −50 % and is raised to 0, while the price stays 50, below cost.
    QTest::newRow("price below cost: mark-up 0")
        << 0 << Writes{{COL_COST, 100}} << int(COL_PRICE) << QVariant(50)
        << QList<double>{0, 100, 0, 50, 0, 0} << true;
    // (200 − 10) / 10 gives 1900 %, cut to 1000. The price keeps 200, although 10 at 1000 % would
    // be 110.
    QTest::newRow("price above eleven times cost: mark-up 1000")
        << 0 << Writes{{COL_COST, 10}} << int(COL_PRICE) << QVariant(200)
        << QList<double>{0, 10, 1000, 200, 0, 0} << true;
    // The cost falls to 0, and as in the rows without cost the price of 15 stays, so the price
    // amount is still 2 × 15 = 30.
    QTest::newRow("cost that is not a number becomes 0")
        << 0 << Writes{{COL_QTY, 2}, {COL_MARGIN, 50}, {COL_COST, 10}} << int(COL_COST)
        << QVariant(QStringLiteral("abc")) << QList<double>{2, 0, 50, 15, 0, 30} << true;
    // Unlike the cost, a quantity that cannot be read is refused and the old one stays.
    QTest::newRow("quantity that is not a number changes nothing")
        << 0 << Writes{{COL_QTY, 2}, {COL_COST, 10}} << int(COL_QTY) << QVariant(QStringLiteral("abc"))
        << QList<double>{2, 10, 0, 10, 20, 20} << false;
    // Two money decimals make no difference: the comma alone makes the text unreadable as a
    // quantity.
    QTest::newRow("decimal comma is not a quantity")
        << 2 << Writes{{COL_QTY, 2}} << int(COL_QTY) << QVariant(QStringLiteral("1,5"))
        << QList<double>{2, 0, 0, 0, 0, 0} << false;
    // An equal value counts as no change, so there is no totals signal either.
    QTest::newRow("the same cost again changes nothing")
        << 0 << Writes{{COL_COST, 100}} << int(COL_COST) << QVariant(100.0)
        << QList<double>{0, 100, 0, 100, 0, 0} << false;
    QTest::newRow("name: no totals") << 0 << Writes{{COL_QTY, 1}} << int(COL_NAME)
                                     << QVariant(QStringLiteral("x")) << QList<double>{1, 0, 0, 0, 0, 0}
                                     << false;
    QTest::newRow("barcode: no totals")
        << 0 << Writes{} << int(COL_BARCODE) << QVariant(QStringLiteral("123"))
        << QList<double>{0, 0, 0, 0, 0, 0} << false;
    QTest::newRow("unit: no totals") << 0 << Writes{} << int(COL_UNIT) << QVariant(QStringLiteral("шт"))
                                     << QList<double>{0, 0, 0, 0, 0, 0} << false;
}

void ArithmeticTest::dependencyTable() {
    QFETCH(int, money_decimals);
    QFETCH(Writes, setup);
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(QList<double>, expected);
    QFETCH(bool, totals_emitted);

    GridFixture grid(2, money_decimals);
    for (const auto& [setup_column, setup_value] : setup) {
        grid->set_text(0, setup_column, setup_value);
    }
    // Created after the setup writes, so only the write under test is counted.
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    grid->set_text(0, column, value);
    const Numbers row = numbers_of(grid.row(0));
    // QCOMPARE allows a tiny relative difference between doubles, so recurring fractions such as
    // 33.333… need not agree to the last bit.
    QCOMPARE(row.quantity, expected[0]);
    QCOMPARE(row.cost, expected[1]);
    QCOMPARE(row.margin, expected[2]);
    QCOMPARE(row.price, expected[3]);
    QCOMPARE(row.cost_amount, expected[4]);
    QCOMPARE(row.price_amount, expected[5]);
    // Checks whether the signal came, not how often.
    QCOMPARE(totals.count() > 0, totals_emitted);
    if (totals_emitted) {
        const auto [qty_total, cost_total, price_total] = last_totals(totals);
        QCOMPARE(qty_total, row.quantity);
        // The second row is absent here, so the totals must equal this row's products, computed
        // from quantity and unit value and not from the stored amounts.
        QCOMPARE(cost_total, row.quantity * row.cost);
        QCOMPARE(price_total, row.quantity * row.price);
    }
}

void ArithmeticTest::markUpKeepsFullPrecisionAndPriceFollowsCost() {
    GridFixture grid(0, 0);
    grid->set_number(0, COL_COST, 3);
    grid->set_number(0, COL_PRICE, 4);
    // The cell shows two decimals, while the editor is given the full 33.333…, so opening and
    // closing it need not lose digits.
    QCOMPARE(grid.display(0, COL_MARGIN), QStringLiteral("33.33"));
    QCOMPARE(grid.edit(0, COL_MARGIN).toDouble(), 100.0 / 3.0);
    grid->set_number(0, COL_COST, 6);
    // 6 × 1.3333… = 8: the mark-up derived from the typed price now sets the new price.
    QCOMPARE(grid->get_number(0, COL_PRICE), 8.0);
}

void ArithmeticTest::priceSetWithoutCostIsReplacedOnceCostArrives() {
    GridFixture grid(0, 0);
    grid->set_number(0, COL_MARGIN, 10);
    grid->set_number(0, COL_PRICE, 50); // as the item lookup does while the cost is 0
    QCOMPARE(grid->get_number(0, COL_PRICE), 50.0);
    grid->set_number(0, COL_COST, 100);
    // 100 × 1.10 = 110; the price entered while the cost was 0 does not survive.
    QCOMPARE(grid->get_number(0, COL_PRICE), 110.0);
}

void ArithmeticTest::totalsComeFromRowProductsNotShownAmounts() {
    GridFixture grid(2, 0);
    grid->add_empty_row();
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    for (int row = 0; row < 2; ++row) {
        grid->set_number(row, COL_QTY, 0.5);
        grid->set_number(row, COL_COST, 3);
    }
    QCOMPARE(grid.display(0, COL_COST_AMOUNT), QStringLiteral("2")); // 1.5, a tie, to even
    QCOMPARE(grid.display(1, COL_COST_AMOUNT), QStringLiteral("2"));
    const auto [qty_total, cost_total, price_total] = last_totals(totals);
    QCOMPARE(qty_total, 1.0);
    // Each row gives 0.5 × 3 = 1.5. Adding the shown amounts would give 2 + 2 = 4, while the total
    // is the exact 3.
    QCOMPARE(cost_total, 3.0);
    QCOMPARE(price_total, 3.0);
}

void ArithmeticTest::newRowsTakeTheDefaultMarkUp() {
    GridFixture grid(0, 0, 30);
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    const int row = grid->add_empty_row();
    // The fixture's third argument is the default mark-up, and a row added later takes it at once.
    QCOMPARE(grid.row(row).margin_percent, 30.0);
    QCOMPARE(grid.row(0).margin_percent, 30.0); // the first row was blank when the setting came
    grid->set_number(row, COL_COST, 100);
    QCOMPARE(grid->get_number(row, COL_PRICE), 130.0);
    grid->set_number(row, COL_QTY, 2);
    QCOMPARE(grid->get_number(row, COL_COST_AMOUNT), 200.0);
    QCOMPARE(grid->get_number(row, COL_PRICE_AMOUNT), 260.0);
    // Row 0 has neither quantity nor cost, so the totals are those of the new row alone: 2, 200
    // and 260.
    QCOMPARE(last_totals(totals), Totals(2, 200, 260));
}

// The quantity text also serves for money. The mark-up ignores `decimals` and has at most two.
void ArithmeticTest::formatters_data() {
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("quantity_text");
    QTest::addColumn<QString>("margin_text");

    QTest::newRow("0: 12.4") << 0 << 12.4 << "12"
                             << "12.4";
    QTest::newRow("0: -3") << 0 << -3.0 << "-3"
                           << "-3";
    QTest::newRow("0: 0.4") << 0 << 0.4 << "0"
                            << "0.4";
    // 12.5 lies exactly between 12 and 13 and goes to the even 12.
    QTest::newRow("0: 12.5 to even") << 0 << 12.5 << "12"
                                     << "12.5";
    // With 0 decimals a zero quantity or amount is blank, but a zero mark-up is written out.
    QTest::newRow("0: zero is empty") << 0 << 0.0 << ""
                                      << "0";
    // Only an exact zero is blank: −0.4 rounds to zero but shows as 0, without a minus sign.
    QTest::newRow("0: -0.4") << 0 << -0.4 << "0"
                             << "-0.4";
    QTest::newRow("2: 2.5") << 2 << 2.5 << "2.5"
                            << "2.5";
    QTest::newRow("2: 3") << 2 << 3.0 << "3"
                          << "3";
    QTest::newRow("2: zero") << 2 << 0.0 << "0"
                             << "0";
    // With decimals the sign of a negative zero is kept, unlike with 0 decimals.
    QTest::newRow("2: negative zero") << 2 << -0.0 << "-0"
                                      << "-0";
    QTest::newRow("2: 33.333") << 2 << 100.0 / 3.0 << "33.33"
                               << "33.33";
    QTest::newRow("4: 1.23456") << 4 << 1.23456 << "1.2346"
                                << "1.23";
    // Precision stops at 4 decimals, so 9 gives the same text as 4.
    QTest::newRow("9 counts as 4") << 9 << 1.23456 << "1.2346"
                                   << "1.23";
    QTest::newRow("2: no grouping") << 2 << 1234567.5 << "1234567.5"
                                    << "1234567.5";
}

void ArithmeticTest::formatters() {
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(QString, quantity_text);
    QFETCH(QString, margin_text);
    ProductTable table;
    // Both precisions are set alike so that one expected text fits quantity and money.
    table.configure_numeric_precision(decimals, decimals);
    QCOMPARE(table._format_quantity(value), quantity_text);
    QCOMPARE(table._format_money(value), quantity_text);
    QCOMPARE(table._format_margin(value), margin_text);
}

void ArithmeticTest::moneyRoundingTiesToEven_data() {
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("stored");
    // As a double, 2.675 is slightly less than written, so it is no tie and goes down to 2.67.
    QTest::newRow("2.675 lies below the tie") << 2 << 2.675 << 2.67;
    // 0.125 is exact in binary, so this is a true tie, and the even last digit gives 0.12 and not
    // 0.13.
    QTest::newRow("0.125 exact tie to even") << 2 << 0.125 << 0.12;
    QTest::newRow("12.345 lies above the tie") << 2 << 12.345 << 12.35;
    QTest::newRow("0.5 to 0") << 0 << 0.5 << 0.0;
    QTest::newRow("1.5 to 2") << 0 << 1.5 << 2.0;
    QTest::newRow("2.5 to 2") << 0 << 2.5 << 2.0;
    QTest::newRow("3.5 to 4") << 0 << 3.5 << 4.0;
}

void ArithmeticTest::moneyRoundingTiesToEven() {
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(double, stored);
    GridFixture grid(0, decimals);
    grid->set_text(0, COL_COST, value);
    QCOMPARE(grid.row(0).cost, stored);
    // 17 significant digits carry a double through text unchanged, so the text route must round
    // exactly as the number does.
    QCOMPARE(grid->_round_cost_price(QVariant(QString::number(value, 'g', 17))), stored);
    // Text with a decimal comma is not read as a number here and gives 0.
    QCOMPARE(grid->_round_cost_price(QVariant(QStringLiteral("1,5"))), 0.0);
}

void ArithmeticTest::precisionChangeReroundsAmountsOnly() {
    GridFixture grid(4, 4);
    grid->set_number(0, COL_QTY, 1);
    grid->set_number(0, COL_COST, 12.345);
    QCOMPARE(grid.row(0).cost_amount, 12.345);
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    // Both values are out of range and are pulled to the limits 0 and 4.
    grid->configure_numeric_precision(-3, 9);
    QCOMPARE(grid->qty_decimals(), 0);
    QCOMPARE(grid->cost_price_decimals(), 4);
    grid->configure_numeric_precision(0, 0);
    // One signal per call, even though the first call left the money precision at 4.
    QCOMPARE(totals.count(), 2);
    QCOMPARE(grid.row(0).cost, 12.345);                        // not rounded again
    QCOMPARE(grid.display(0, COL_COST), QStringLiteral("12")); // but shown and used rounded
    QCOMPARE(grid->get_number(0, COL_COST), 12.0);
    // The amount is stored rounded, so 1 × 12.345 at 0 decimals becomes 12, while the cost keeps
    // its stored digits.
    QCOMPARE(grid.row(0).cost_amount, 12.0);
    // The delegates are fetched before the next change and read after it, so the new precision has
    // to reach these same objects.
    auto* qty = qobject_cast<NumericLineEditDelegate*>(grid->itemDelegateForColumn(COL_QTY));
    auto* cost_amount = qobject_cast<NumericLineEditDelegate*>(grid->itemDelegateForColumn(COL_COST_AMOUNT));
    auto* margin = qobject_cast<NumericLineEditDelegate*>(grid->itemDelegateForColumn(COL_MARGIN));
    // A cast of a delegate of another type gives null; stopping here avoids using it below.
    QVERIFY(qty && cost_amount && margin);
    grid->configure_numeric_precision(3, 1);
    QCOMPARE(qty->decimals(), 3);
    QCOMPARE(cost_amount->decimals(), 1);
    QCOMPARE(cost_amount->maximum(), 10000000.0);
    // The mark-up's two decimals do not follow the configuration.
    QCOMPARE(margin->decimals(), 2);
}

void ArithmeticTest::defaultMarginIsReadAndClamped_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("margin");
    QTest::newRow("number") << QVariant(12.5) << 12.5;
    QTest::newRow("text") << QVariant(QStringLiteral(" 30 ")) << 30.0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << 0.0;
    // The allowed range is 0 to 1000: 5000 becomes 1000 and −5 becomes 0.
    QTest::newRow("above 1000") << QVariant(5000) << 1000.0;
    QTest::newRow("negative") << QVariant(-5) << 0.0;
}

void ArithmeticTest::defaultMarginIsReadAndClamped() {
    QFETCH(QVariant, value);
    QFETCH(double, margin);
    ProductTable table;
    table.set_default_margin(value);
    QCOMPARE(table.default_margin_percent(), margin);
    QCOMPARE(table.product_model()->row_data(0).margin_percent, 0.0); // setting alone changes no row
}

void ArithmeticTest::defaultMarginReachesBlankRowsOnly() {
    GridFixture grid;
    grid->add_empty_row();
    grid->add_empty_row();
    grid->set_text(1, COL_CODE, QStringLiteral("123")); // code, ICPS, unit, ID are not looked at
    grid->set_text(1, COL_ID, QStringLiteral("9"));
    grid->set_unit(1, QStringLiteral("шт"), 1);
    // A name is enough to make the row count as filled, so it keeps its mark-up of 0.
    grid->set_text(2, COL_NAME, QStringLiteral("Платье"));
    grid->set_default_margin(25);
    QSignalSpy changed(grid->product_model(), &QAbstractItemModel::dataChanged);
    grid->apply_default_margin_to_blank_rows();
    QCOMPARE(grid.row(0).margin_percent, 25.0);
    QCOMPARE(grid.row(1).margin_percent, 25.0);
    QCOMPARE(grid.row(2).margin_percent, 0.0);
    QCOMPARE(grid.row(0).price, 0.0); // no derivation on a row without cost
    // One signal for each of the two blank rows; the named row is not touched.
    QCOMPARE(changed.count(), 2);
}

void ArithmeticTest::textCoercion_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("absent") << QVariant() << "";
    // A numeric zero or false means "no text" and clears the cell, while the text 0 further down
    // is kept.
    QTest::newRow("zero") << QVariant(0) << "";
    QTest::newRow("zero double") << QVariant(0.0) << "";
    QTest::newRow("false") << QVariant(false) << "";
    QTest::newRow("whole number") << QVariant(123) << "123";
    // A double stays recognisable as one by its .0, while the integer 123 has none.
    QTest::newRow("whole double keeps .0") << QVariant(5.0) << "5.0";
    // The shortest digits that read back as the same double are used, so 0.1 + 0.2 does not turn
    // into 0.3.
    QTest::newRow("shortest double") << QVariant(0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("small double") << QVariant(0.00001) << "1e-05";
    QTest::newRow("text trimmed") << QVariant(QStringLiteral("  a b \t")) << "a b";
    QTest::newRow("text zero stays") << QVariant(QStringLiteral("0")) << "0";
}

void ArithmeticTest::textCoercion() {
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    GridFixture grid;
    // With earlier text in the cell, an empty result proves that the write cleared it.
    grid->set_text(0, COL_NAME, QStringLiteral("previous"));
    grid->set_text(0, COL_NAME, value);
    QCOMPARE(grid->get_text(0, COL_NAME), text);
}

void ArithmeticTest::typedAccessors() {
    GridFixture grid(0, 2);
    ProductTable& table = *grid;
    table.set_text(0, COL_ARTICUL, QStringLiteral(" A-1 "));
    table.set_last_purchase_cost(0, QStringLiteral(" 1 234,50 "));
    table.set_number(0, COL_QTY, 1.25);
    // The double nearest 10.005 lies above the tie, so it rounds to 10.01 and not to the even
    // 10.00.
    table.set_number(0, COL_PRICE, 10.005); // money-rounded before the write
    table.set_number(0, COL_NAME, 5);
    table.set_unit(0, QStringLiteral(" шт "), 3);
    QCOMPARE(table.get_text(0, COL_ARTICUL), QStringLiteral("A-1"));
    QCOMPARE(table.get_text(0, COL_LAST_PURCHASE_COST), QStringLiteral("1 234,50"));
    QCOMPARE(table.get_text(0, COL_NAME), QStringLiteral("5.0"));
    QCOMPARE(table.get_text(0, COL_UNIT), QString());
    // Reading goes by column type: the text accessor gives nothing for quantity and unit, and the
    // number accessor gives 0 for the name, although it holds "5.0".
    QCOMPARE(table.get_text(0, COL_QTY), QString());
    QCOMPARE(table.get_number(0, COL_QTY), 1.25);
    QCOMPARE(table.get_number(0, COL_PRICE), 10.01);
    QCOMPARE(table.get_number(0, COL_NAME), 0.0);
    QCOMPARE(table.get_unit(0), (UnitValue{QStringLiteral("шт"), 3}));
    table.set_text(0, COL_UNIT, QStringLiteral("кг"));
    // Writing the unit as plain text replaces the label and drops the ID 3 that belonged to the
    // old one.
    QCOMPARE(table.get_unit(0), (UnitValue{QStringLiteral("кг"), std::nullopt}));
    // Outside the grid nothing is written and reads are empty.
    table.set_text(5, COL_NAME, QStringLiteral("x"));
    // Columns run from 0 to 18, so 19 is the first one past the end.
    table.set_text(0, 19, QStringLiteral("x"));
    table.set_number(5, COL_QTY, 1);
    // Writing to row 5 adds no rows to reach it.
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.get_text(5, COL_NAME), QString());
    QCOMPARE(table.get_number(-1, COL_QTY), 0.0);
}

TALDOR_REGISTER_TEST(ArithmeticTest);
#include "arithmetic_test.moc"
