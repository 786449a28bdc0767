/*
 * Follows imported cells from the workbook into a product row. excel_table_key_for_col names the
 * dictionary key for a table column, coerce_excel_value converts one cell by the rules of its
 * column, and excel_row_dicts applies both to whole rows through a mapping from source column to
 * table column. The tests take these steps one at a time, then run them on workbook fixtures, and
 * last pass a dictionary through row_from_dict and initialize_amount_fields to see what the table
 * makes of it. Results are compared as JSON text, which keeps 12, 12.0 and "12" apart.
 */
#include "excel_test_support.h"
#include "exchange/excel_import.h"
#include "exchange/workbook_reader.h"
#include "product_table/columns.h"
#include "product_table/row_arithmetic.h"
#include "product_table/row_dict.h"
#include "support/test_registry.h"

#include <QTest>

using namespace taldor;
using taldor::testing::cell_of;
using taldor::testing::excel_fixture;
using OrderedJson = nlohmann::ordered_json;

// The conversion of workbook cells into row dictionaries for the table.
class ExcelImportTest : public QObject {
    Q_OBJECT

private slots:
    void keyForColumn_data();
    void keyForColumn();
    void coerce_data();
    void coerce();
    void rowDictsFromWorkbook();
    void rowsLandInTheTable();
};

void ExcelImportTest::keyForColumn_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("key");
    // Listed in table column order. An empty key marks a column the import does not fill: last
    // purchase cost, the two amounts, the ID and the actions.
    const QStringList keys{"articul",
                           "name",
                           "description",
                           "group",
                           "color",
                           "size",
                           "unit_label",
                           "quantity",
                           "cost",
                           "",
                           "margin_percent",
                           "price",
                           "",
                           "",
                           "barcode",
                           "code",
                           "icps",
                           "",
                           ""};
    // Guards the loop below, which indexes keys by column; a column added to the table fails here
    // until its key is listed.
    QCOMPARE(keys.size(), COLUMN_COUNT);
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        QTest::addRow("%s", qPrintable(HEADERS[column])) << column << keys[column];
    }
    // An index outside the table gives the empty key too, so callers can pass one without a range
    // check of their own.
    QTest::newRow("before the grid") << -1 << "";
    QTest::newRow("after the grid") << COLUMN_COUNT << "";
}

void ExcelImportTest::keyForColumn() {
    QFETCH(int, column);
    QFETCH(QString, key);
    QCOMPARE(excel_table_key_for_col(column), key);
}

// Three groups of rules. A code becomes an integer when its text reads as a number that fits,
// otherwise it stays text. Quantity, price and cost become floating values rounded to the set
// decimals, with 0.0 for text that is no number. Barcode, name and unit label become text. An
// absent cell gives the empty text, even in a quantity column.
void ExcelImportTest::coerce_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("decimals"); // quantity and money decimals alike
    QTest::addColumn<QString>("json");

    QTest::newRow("absent quantity") << QVariant() << COL_QTY << 0 << R"("")";
    QTest::newRow("absent code") << QVariant() << COL_CODE << 0 << R"("")";
    QTest::newRow("absent name") << QVariant() << COL_NAME << 0 << R"("")";

    QTest::newRow("code text 0012") << QVariant("0012") << COL_CODE << 0 << "12";
    QTest::newRow("code number 4600000000011")
        << QVariant(4600000000011.0) << COL_CODE << 0 << "4600000000011";
    QTest::newRow("code text A-17") << QVariant("A-17") << COL_CODE << 0 << R"("A-17")";
    QTest::newRow("code text 12.7 cut") << QVariant("12.7") << COL_CODE << 0 << "12";
    QTest::newRow("code negative cut toward zero") << QVariant("-3.9") << COL_CODE << 0 << "-3";
    QTest::newRow("code number cut") << QVariant(12.99) << COL_CODE << 0 << "12";
    QTest::newRow("code trimmed") << QVariant(" 42 ") << COL_CODE << 0 << "42";
    QTest::newRow("code exponent") << QVariant("1.5e3") << COL_CODE << 0 << "1500";
    // This is 2^53 + 1, which a double cannot hold; going through one would end in 992, so whole
    // digits must be converted directly.
    QTest::newRow("code long digits stay exact")
        << QVariant("9007199254740993") << COL_CODE << 0 << "9007199254740993";
    // Twenty nines exceed the range of a 64-bit integer, so the text is kept rather than clipped
    // or rounded.
    QTest::newRow("code too long stays text")
        << QVariant("99999999999999999999") << COL_CODE << 0 << R"("99999999999999999999")";
    QTest::newRow("code blank") << QVariant("   ") << COL_CODE << 0 << R"("")";
    QTest::newRow("code truth value is text") << QVariant(true) << COL_CODE << 0 << R"("True")";
    QTest::newRow("code decimal comma stays text") << QVariant("12,5") << COL_CODE << 0 << R"("12,5")";

    // Ties go to the even neighbour: 2.5 becomes 2.0, while 3.5 in the next row becomes 4.0.
    QTest::newRow("quantity 2.5 at 0 decimals") << QVariant(2.5) << COL_QTY << 0 << "2.0";
    QTest::newRow("quantity 3.5 at 0 decimals") << QVariant(3.5) << COL_QTY << 0 << "4.0";
    QTest::newRow("quantity text") << QVariant("2.5") << COL_QTY << 0 << "2.0";
    QTest::newRow("quantity at 2 decimals") << QVariant(1.23456) << COL_QTY << 2 << "1.23";
    QTest::newRow("quantity decimals clamped to 4") << QVariant(1.234567) << COL_QTY << 9 << "1.2346";
    QTest::newRow("quantity truth value") << QVariant(true) << COL_QTY << 0 << "1.0";
    // The comma is not read as a decimal point. A price falls to 0.0, whereas a code with the same
    // text keeps it.
    QTest::newRow("price decimal comma") << QVariant("12,5") << COL_PRICE << 2 << "0.0";
    QTest::newRow("price text") << QVariant("12.5") << COL_PRICE << 0 << "12.0";
    QTest::newRow("price words") << QVariant("дорого") << COL_PRICE << 2 << "0.0";
    // 2.675 is stored as slightly less than 2.675, so it is no true tie and rounds down to 2.67.
    QTest::newRow("cost ties on the binary value") << QVariant(2.675) << COL_COST << 2 << "2.67";
    QTest::newRow("margin not rounded") << QVariant(12.345) << COL_MARGIN << 0 << "12.345";
    QTest::newRow("margin decimal comma") << QVariant("7,5") << COL_MARGIN << 0 << "0.0";

    // A numeric cell in a text column keeps the .0 of its floating value; a barcode stored as text
    // stays as it is.
    QTest::newRow("barcode as floating value")
        << QVariant(4600000000011.0) << COL_BARCODE << 0 << R"("4600000000011.0")";
    QTest::newRow("barcode text kept")
        << QVariant("4600000000011") << COL_BARCODE << 0 << R"("4600000000011")";
    QTest::newRow("name whole number") << QVariant(12.0) << COL_NAME << 0 << R"("12.0")";
    QTest::newRow("name truth value") << QVariant(false) << COL_NAME << 0 << R"("False")";
    QTest::newRow("unit label") << QVariant("шт") << COL_UNIT << 0 << R"("шт")";
}

void ExcelImportTest::coerce() {
    QFETCH(QVariant, value);
    QFETCH(int, column);
    QFETCH(int, decimals);
    QFETCH(QString, json);
    // One number sets the decimals for both quantity and money, so each data row needs a single
    // value whichever column it tests.
    const GridSettings settings{decimals, decimals, 0.0};
    QCOMPARE(QString::fromStdString(coerce_excel_value(cell_of(value), column, settings).dump()), json);
}

void ExcelImportTest::rowDictsFromWorkbook() {
    // an amount destination is dropped; a source beyond a row's last cell gives the empty text
    const SheetTable table = read_first_sheet(excel_fixture("openpyxl_write_only.xlsx"));
    // Source column 2 goes to an amount, which has no key, so no entry appears for it; column 5
    // lies past the cells of these rows and still yields unit_label with the empty text.
    const std::map<int, int> mapping{{0, COL_NAME}, {1, COL_PRICE}, {2, COL_PRICE_AMOUNT}, {5, COL_UNIT}};
    const auto dicts = excel_row_dicts(table, mapping, GridSettings{0, 2, 0.0});
    QCOMPARE(
        OrderedJson(dicts).dump(),
        R"([{"name":"Носки","price":99.5,"unit_label":""},{"name":"Шапка","price":150.0,"unit_label":""}])");

    // the conversion cases as another program wrote them: text 0012, a numeric code, A-17, 2.5
    // and 3.5 at 0 decimals, the price 12,5, a numeric barcode
    const SheetTable products = read_first_sheet(excel_fixture("lo_products.xlsx"));
    const std::map<int, int> product_mapping{{0, COL_ARTICUL},    {1, COL_NAME},  {2, COL_CODE},
                                             {3, COL_QTY},        {4, COL_PRICE}, {5, COL_BARCODE},
                                             {7, COL_COST_AMOUNT}};
    const auto product_dicts = excel_row_dicts(products, product_mapping, GridSettings{0, 0, 0.0});
    // The expected string fixes the order of the keys as well, here that of the source columns. At
    // 0 decimals the quantities 2.5 and 3.5 give 2.0 and 4.0, and the price text 12,5 gives 0.0.
    QCOMPARE(
        OrderedJson(product_dicts).dump(),
        R"([{"articul":"A-1","name":"Кеды белые","code":12,"quantity":2.0,"price":0.0,"barcode":"4600000000011.0"},)"
        R"({"articul":"A-2","name":"Кеды чёрные","code":4600000000011,"quantity":4.0,"price":12.0,"barcode":"4600000000028"},)"
        R"({"articul":"A-3","name":"","code":"A-17","quantity":1.0,"price":7.0,"barcode":""}])");

    // A sheet with a header and no data rows gives an empty list, not a dictionary of empty
    // values.
    QVERIFY(
        excel_row_dicts(read_first_sheet(excel_fixture("openpyxl_header_only.xlsx")), mapping, {}).empty());
}

void ExcelImportTest::rowsLandInTheTable() {
    // the table reads the converted values as the import means them
    SheetTable table;
    table.header_found = true;
    table.headers = QStringList{"Код", "Ед.", "Кол-во", "Стоимость", "Сумма"};
    // Mixes text and numbers on purpose, and the 999.0 disagrees with quantity times cost, so a
    // copied amount would show up.
    table.data_rows.push_back({QString("0012"), QString("шт"), 3.0, QString("2.5"), 999.0});
    const GridSettings settings{0, 2, 0.0};
    const std::map<int, int> mapping{
        {0, COL_CODE}, {1, COL_UNIT}, {2, COL_QTY}, {3, COL_COST}, {4, COL_COST_AMOUNT}};
    const auto dicts = excel_row_dicts(table, mapping, settings);
    QCOMPARE(dicts.size(), size_t{1});
    ProductRowData row = row_from_dict(dicts.front(), settings);
    // Needs quantity and cost already in the row, so it runs after row_from_dict: 3 × 2.5 = 7.5.
    initialize_amount_fields(row, settings);
    // The code was converted to the number 12 on import, so the leading zeros are gone by the time
    // the row holds it as text.
    QCOMPARE(row.code, "12");
    QCOMPARE(row.unit_label, "шт");
    // The dictionary carries just the label; converting a row does not look up an id for it.
    QVERIFY(!row.unit_id.has_value());
    QCOMPARE(row.cost_amount, 7.5); // from quantity and cost, not the imported 999
}

TALDOR_REGISTER_TEST(ExcelImportTest);
#include "excel_import_test.moc"
