/*
 * Checks how a price given as a QVariant, a number or JSON becomes a rounded number, a display
 * text and a CSV text. The display text groups the integer part in threes and drops zeros at the
 * end, while the CSV text has no grouping and a fixed number of decimals. wholePrices and
 * twoDecimals share one table layout: add_columns declares it and check_row tests a row with the
 * precision its slot passes in. The other slots cover the configured precision, the spin step and
 * special values.
 */
#include "labels/price_format.h"
#include "support/test_registry.h"

#include <QTest>
#include <cmath>
#include <nlohmann/json.hpp>

using namespace taldor;

class PriceFormatTest : public QObject {
    Q_OBJECT

private slots:
    void wholePrices_data();
    void wholePrices();
    void twoDecimals_data();
    void twoDecimals();
    void precisionIsClampedAndStepFollowsIt_data();
    void precisionIsClampedAndStepFollowsIt();
    void groupingTouchesOnlyTheIntegerPart();
    void jsonValuesConvertLikeVariants();
    void nonFiniteValuesCountAsZero();
};

namespace {

// The names and types must match the QFETCH lines in check_row. The rounded price has two columns
// because negative values are raised to zero by default but can also keep their sign.
void add_columns() {
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<double>("rounded");
    QTest::addColumn<double>("signed_rounded");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("csv");
}

// A failed check returns from this helper only, which is enough as long as the calling slot does
// nothing after it.
void check_row(int decimals) {
    QFETCH(QVariant, input);
    QFETCH(double, rounded);
    QFETCH(double, signed_rounded);
    QFETCH(QString, display);
    QFETCH(QString, csv);
    const double clamped = round_price_value(input, decimals);
    // The third argument, false, turns off the raising of negative prices to zero.
    const double kept = round_price_value(input, decimals, false);
    // Exact comparisons: the rounding must give the very double the table names.
    QCOMPARE(clamped, rounded);
    // Negative zero equals zero in a comparison, so only the sign bit reveals it.
    QVERIFY(!std::signbit(clamped));
    QCOMPARE(kept, signed_rounded);
    QCOMPARE(format_price_value(input, decimals), display);
    QCOMPARE(format_price_for_csv(input, decimals), csv);
}

} // namespace

void PriceFormatTest::wholePrices_data() {
    add_columns();
    // A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding halves up would give
    // 3 for the first.
    QTest::newRow("2.5 tie to even") << QVariant(2.5) << 2.0 << 2.0 << "2"
                                     << "2";
    QTest::newRow("3.5 tie to even") << QVariant(3.5) << 4.0 << 4.0 << "4"
                                     << "4";
    QTest::newRow("1234567.5 grouped") << QVariant(1234567.5) << 1234568.0 << 1234568.0 << "1 234 568"
                                       << "1234568";
    // Only the default rounding raises this to 0; both texts are made from the signed value and
    // show -8.
    QTest::newRow("-7.6 negative") << QVariant(-7.6) << 0.0 << -8.0 << "-8"
                                   << "-8";
    QTest::newRow("text with blanks") << QVariant(QStringLiteral(" 12.5 ")) << 12.0 << 12.0 << "12"
                                      << "12";
    // A comma is not read as a decimal sign, so the text is not a number and counts as 0.
    QTest::newRow("text with comma") << QVariant(QStringLiteral("12,5")) << 0.0 << 0.0 << "0"
                                     << "0";
    QTest::newRow("absent value") << QVariant() << 0.0 << 0.0 << "0"
                                  << "0";
}

void PriceFormatTest::wholePrices() {
    check_row(0);
}

void PriceFormatTest::twoDecimals_data() {
    add_columns();
    QTest::newRow("1250") << QVariant(1250) << 1250.0 << 1250.0 << "1 250"
                          << "1250.00";
    QTest::newRow("1250.5") << QVariant(1250.5) << 1250.5 << 1250.5 << "1 250.5"
                            << "1250.50";
    QTest::newRow("1234567.891") << QVariant(1234567.891) << 1234567.89 << 1234567.89 << "1 234 567.89"
                                 << "1234567.89";
    // 0.125 is stored exactly in binary, so this is a real tie and goes to the even digit 2.
    QTest::newRow("0.125 exact tie") << QVariant(0.125) << 0.12 << 0.12 << "0.12"
                                     << "0.12";
    // The stored double lies slightly below 2.675, so the result is 2.67. Multiplying by 100 first
    // would give exactly 267.5 and then 2.68.
    QTest::newRow("2.675 below the half") << QVariant(2.675) << 2.67 << 2.67 << "2.67"
                                          << "2.67";
    QTest::newRow("1250.004") << QVariant(1250.004) << 1250.0 << 1250.0 << "1 250"
                              << "1250.00";
}

void PriceFormatTest::twoDecimals() {
    check_row(2);
}

// The precision is held between 0 and 4, and text that is not a whole number gives 0. The step is
// one unit of the last decimal, so 2 decimals give 0.01, but whole prices step by 10 and not by 1.
void PriceFormatTest::precisionIsClampedAndStepFollowsIt_data() {
    QTest::addColumn<QVariant>("configured");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("step");
    QTest::newRow("4") << QVariant(QStringLiteral("4")) << 4 << 0.0001;
    QTest::newRow("5") << QVariant(QStringLiteral("5")) << 4 << 0.0001;
    QTest::newRow("9 as number") << QVariant(9) << 4 << 0.0001;
    QTest::newRow("-3") << QVariant(QStringLiteral("-3")) << 0 << 10.0;
    QTest::newRow("two") << QVariant(QStringLiteral("two")) << 0 << 10.0;
    QTest::newRow("2.5") << QVariant(QStringLiteral("2.5")) << 0 << 10.0;
    QTest::newRow("empty") << QVariant(QString()) << 0 << 10.0;
    QTest::newRow("absent") << QVariant() << 0 << 10.0;
    QTest::newRow("1 with blanks") << QVariant(QStringLiteral(" 1 ")) << 1 << 0.1;
    QTest::newRow("2") << QVariant(QStringLiteral("2")) << 2 << 0.01;
}

void PriceFormatTest::precisionIsClampedAndStepFollowsIt() {
    QFETCH(QVariant, configured);
    QFETCH(int, decimals);
    QFETCH(double, step);
    QCOMPARE(price_decimal_places(configured), decimals);
    QCOMPARE(price_single_step(decimals), step);
    // The operations clamp again: 7 decimals behave as 4.
    QCOMPARE(format_price_for_csv(1.0, 7), QStringLiteral("1.0000"));
    // -1 is raised to 0 decimals, which has the step 10.
    QCOMPARE(price_single_step(-1), 10.0);
}

void PriceFormatTest::groupingTouchesOnlyTheIntegerPart() {
    // The digits after the point stay together, even when there are four of them.
    QCOMPARE(format_price_value(1234.5678, 4), QStringLiteral("1 234.5678"));
    QCOMPARE(format_price_value(-1234567.0, 0), QStringLiteral("-1 234 567"));
    QCOMPARE(format_price_value(999.0, 0), QStringLiteral("999"));
    // Rounding gives a negative zero here, and its sign must not show in either text.
    QCOMPARE(format_price_value(-0.001, 2), QStringLiteral("0"));
    QCOMPARE(format_price_for_csv(-0.001, 2), QStringLiteral("0.00"));
}

void PriceFormatTest::jsonValuesConvertLikeVariants() {
    QCOMPARE(round_price_value(nlohmann::json(1250.5), 0), 1250.0);
    QCOMPARE(round_price_value(nlohmann::json(" 12.5 "), 0), 12.0);
    QCOMPARE(round_price_value(nlohmann::json("12,5"), 0), 0.0);
    // A null JSON value counts as 0, like an absent QVariant.
    QCOMPARE(round_price_value(nlohmann::json(), 0), 0.0);
    QCOMPARE(round_price_value(nlohmann::json(-7.6), 0), 0.0);
    QCOMPARE(format_price_value(nlohmann::json(1234567.891), 2), QStringLiteral("1 234 567.89"));
    QCOMPARE(format_price_for_csv(nlohmann::json(1250), 2), QStringLiteral("1250.00"));
}

void PriceFormatTest::nonFiniteValuesCountAsZero() {
    const double inf = std::numeric_limits<double>::infinity();
    QCOMPARE(round_price_value(inf, 2), 0.0);
    QCOMPARE(format_price_value(std::nan(""), 2), QStringLiteral("0"));
    QCOMPARE(format_price_for_csv(-inf, 0), QStringLiteral("0"));
    // Infinity written as text has to end up as zero too, not just the double itself.
    QCOMPARE(round_price_value(QVariant(QStringLiteral("inf")), 0), 0.0);
}

TALDOR_REGISTER_TEST(PriceFormatTest);
#include "price_format_test.moc"
