/*
 * Checks how dictionaries become grid rows and back, going through a whole ProductTable held by a
 * GridFixture. The reading tables feed JSON text to read_row, which loads it with
 * replace_with_dicts and returns the stored row, so parsing, rounding and recalculated amounts are
 * seen together. The writing tests go the other way, from cell setters to row_to_dict,
 * rows_as_dicts and to_json_list. The remaining slots look at where rows land and which signals a
 * load sends. Each slot or table row builds its own grid, so no state carries over.
 */
#include "grid_fixture.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace taldor;
using taldor::testing::GridFixture;
using json = nlohmann::ordered_json;

namespace {

// Reads one dictionary, given as JSON text, into a grid with money precision 0 and default
// mark-up 15, and gives back the row.
ProductRowData read_row(const char* dictionary) {
    // The row is returned by value, so it outlives this local grid. Text that is not valid JSON
    // makes json::parse throw before any row is loaded.
    GridFixture grid(2, 0, 15);
    grid->replace_with_dicts(json::array({json::parse(dictionary)}));
    return grid.row(0);
}

} // namespace

class RowDictionaryTest : public QObject {
    Q_OBJECT

private slots:
    void readingRules_data();
    void readingRules();
    void unitIdIsAWholeNumberOrNothing_data();
    void unitIdIsAWholeNumberOrNothing();
    void amountsAreRecomputedNotRead();
    void writesEveryKeyInOrder();
    void roundTripKeepsTheRows();
    void rowsAsDictsIncludeBlankRows();
    void addRowFromDictInsertsAfter();
    void replaceWithDictsLoadsInOneReset();
    void nonObjectsReadAsBlankRows();
};

// The expected value is a QVariant so that text and numbers can share one column. Its type has to
// match the row field, which is why numbers are written as doubles, such as 3.0.
void RowDictionaryTest::readingRules_data() {
    QTest::addColumn<QString>("dictionary");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("text trimmed") << R"({"name": "  Платье  "})"
                                  << "name" << QVariant(QStringLiteral("Платье"));
    QTest::newRow("null text") << R"({"name": null})"
                               << "name" << QVariant(QString());
    // A number 0 in a text field counts as no value, as do null and false, while 123 below becomes
    // its digits.
    QTest::newRow("code 0 is empty") << R"({"code": 0})"
                                     << "code" << QVariant(QString());
    QTest::newRow("code 123 is its digits") << R"({"code": 123})"
                                            << "code" << QVariant(QStringLiteral("123"));
    // The text shows the JSON type: 5.0 is a floating-point number and keeps its decimal, where an
    // integer gives digits alone.
    QTest::newRow("double keeps .0") << R"({"articul": 5.0})"
                                     << "articul" << QVariant(QStringLiteral("5.0"));
    QTest::newRow("false is empty") << R"({"barcode": false})"
                                    << "barcode" << QVariant(QString());
    // Two keys can supply the unit label. unit_name wins when it has text; the next case shows
    // that an empty one gives way to unit_label, which is trimmed as well.
    QTest::newRow("unit_name before unit_label") << R"({"unit_name": "шт", "unit_label": "кг"})"
                                                 << "unit_label" << QVariant(QStringLiteral("шт"));
    QTest::newRow("empty unit_name falls back") << R"({"unit_name": "", "unit_label": " кг "})"
                                                << "unit_label" << QVariant(QStringLiteral("кг"));
    QTest::newRow("id before item_id") << R"({"id": "7", "item_id": "8"})"
                                       << "item_id" << QVariant(QStringLiteral("7"));
    // An empty "id" does not block the other key, and the number 8 is turned into text.
    QTest::newRow("item_id when id is empty") << R"({"id": "", "item_id": 8})"
                                              << "item_id" << QVariant(QStringLiteral("8"));
    QTest::newRow("last purchase cost as text") << R"({"last_purchase_cost": 12.5})"
                                                << "last_purchase_cost" << QVariant(QStringLiteral("12.5"));
    QTest::newRow("quantity number") << R"({"quantity": 2.5})"
                                     << "quantity" << QVariant(2.5);
    QTest::newRow("quantity text") << R"({"quantity": " 3 "})"
                                   << "quantity" << QVariant(3.0);
    // A comma is not taken as a decimal separator, and the text is not cut at it either: the
    // result is 0, not 1.
    QTest::newRow("quantity with comma gives 0") << R"({"quantity": "1,5"})"
                                                 << "quantity" << QVariant(0.0);
    QTest::newRow("quantity absent") << R"({})"
                                     << "quantity" << QVariant(0.0);
    // Ties go to the even digit at money precision 0: 12.5 becomes 12, while 13.5 in the price
    // case below becomes 14. Rounding halves up would fail here.
    QTest::newRow("cost money-rounded") << R"({"cost": 12.5})"
                                        << "cost" << QVariant(12.0);
    QTest::newRow("cost not a number") << R"({"cost": "abc"})"
                                       << "cost" << QVariant(0.0);
    QTest::newRow("price money-rounded") << R"({"price": "13.5"})"
                                         << "price" << QVariant(14.0);
    // Cost 100 and price 150 would imply a mark-up of 50 %, yet the default 15 is used: reading
    // does not derive one money field from another.
    QTest::newRow("mark-up absent: default") << R"({"cost": 100, "price": 150})"
                                             << "margin_percent" << QVariant(15.0);
    // The same input seen from the price: it stays 150 and is not replaced by 115, the cost plus
    // the default 15 %.
    QTest::newRow("price not derived") << R"({"cost": 100, "price": 150})"
                                       << "price" << QVariant(150.0);
    // From here on a key that is present is told apart from one that is absent. Zero, an empty
    // text, false and null all give 0, and the default returns only for text that cannot be read
    // as a number.
    QTest::newRow("mark-up zero") << R"({"margin_percent": 0})"
                                  << "margin_percent" << QVariant(0.0);
    QTest::newRow("mark-up empty") << R"({"margin_percent": ""})"
                                   << "margin_percent" << QVariant(0.0);
    QTest::newRow("mark-up false") << R"({"margin_percent": false})"
                                   << "margin_percent" << QVariant(0.0);
    QTest::newRow("mark-up null") << R"({"margin_percent": null})"
                                  << "margin_percent" << QVariant(0.0);
    QTest::newRow("mark-up text") << R"({"margin_percent": "20.5"})"
                                  << "margin_percent" << QVariant(20.5);
    QTest::newRow("mark-up not a number: default") << R"({"margin_percent": "abc"})"
                                                   << "margin_percent" << QVariant(15.0);
}

void RowDictionaryTest::readingRules() {
    QFETCH(QString, dictionary);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    // The temporary byte array lives until the end of this full expression, so the pointer stays
    // valid for the whole read_row call.
    const ProductRowData row = read_row(dictionary.toUtf8().constData());
    const QHash<QString, QVariant> fields{
        {QStringLiteral("name"), row.name},
        {QStringLiteral("articul"), row.articul},
        {QStringLiteral("barcode"), row.barcode},
        {QStringLiteral("code"), row.code},
        {QStringLiteral("unit_label"), row.unit_label},
        {QStringLiteral("item_id"), row.item_id},
        {QStringLiteral("last_purchase_cost"), row.last_purchase_cost},
        {QStringLiteral("quantity"), row.quantity},
        {QStringLiteral("cost"), row.cost},
        {QStringLiteral("price"), row.price},
        {QStringLiteral("margin_percent"), row.margin_percent},
    };
    // Catches a misspelt field name in the table; value() on a missing key would hand back an
    // invalid QVariant and blur the cause of the failure.
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), expected);
}

// -1 stands for an empty optional in the table, so a case that expects a real ID of -1 could not
// be expressed here.
void RowDictionaryTest::unitIdIsAWholeNumberOrNothing_data() {
    QTest::addColumn<QString>("dictionary");
    QTest::addColumn<int>("unit_id"); // -1: none
    QTest::newRow("number") << R"({"unit_id": 7})" << 7;
    QTest::newRow("text of digits") << R"({"unit_id": " 12 "})" << 12;
    QTest::newRow("absent") << R"({})" << -1;
    QTest::newRow("null") << R"({"unit_id": null})" << -1;
    QTest::newRow("empty") << R"({"unit_id": ""})" << -1;
    QTest::newRow("not a number") << R"({"unit_id": "abc"})" << -1;
    // 99999999999 is above 2147483647, the largest 32-bit int. The ID is dropped as a whole rather
    // than wrapped to some other number.
    QTest::newRow("beyond int") << R"({"unit_id": 99999999999})" << -1;
}

void RowDictionaryTest::unitIdIsAWholeNumberOrNothing() {
    QFETCH(QString, dictionary);
    QFETCH(int, unit_id);
    const ProductRowData row = read_row(dictionary.toUtf8().constData());
    QCOMPARE(row.unit_id.value_or(-1), unit_id);
}

void RowDictionaryTest::amountsAreRecomputedNotRead() {
    // The given amounts 999 and 1 contradict the other fields on purpose: the row must end with 2
    // * 10 = 20 and 2 * 15 = 30.
    const ProductRowData row =
        read_row(R"({"quantity": 2, "cost": 10, "cost_amount": 999, "price": 15, "price_amount": 1})");
    QCOMPARE(row.cost_amount, 20.0);
    QCOMPARE(row.price_amount, 30.0);
}

// Fills one row through the cell setters and checks the output twice: first the key order, then
// the exact text, which also fixes the types, such as 2.0 for a quantity and a bare 5 for the unit
// ID.
void RowDictionaryTest::writesEveryKeyInOrder() {
    GridFixture grid(2, 2);
    ProductTable& table = *grid;
    table.set_text(0, COL_NAME, QStringLiteral("Платье"));
    table.set_unit(0, QStringLiteral("шт"), 5);
    table.set_number(0, COL_QTY, 2);
    table.set_number(0, COL_COST, 10);
    // Sets the price as well: 10 plus 50 % is 15, which with quantity 2 gives the price amount 30
    // expected below.
    table.set_number(0, COL_MARGIN, 50);
    table.set_text(0, COL_ID, QStringLiteral("42"));
    const json dict = table.row_to_dict(0);
    std::vector<std::string> keys;
    // items() walks an ordered_json in insertion order, so the collected keys show the order in
    // which they were written.
    for (const auto& [key, value] : dict.items()) {
        keys.push_back(key);
    }
    const std::vector<std::string> expected_keys{"articul",
                                                 "name",
                                                 "description",
                                                 "group",
                                                 "color",
                                                 "size",
                                                 "unit_name",
                                                 "unit_label",
                                                 "unit_id",
                                                 "quantity",
                                                 "cost",
                                                 "cost_amount",
                                                 "last_purchase_cost",
                                                 "margin_percent",
                                                 "price",
                                                 "price_amount",
                                                 "barcode",
                                                 "code",
                                                 "icps",
                                                 "id"};
    QCOMPARE(keys, expected_keys);
    QCOMPARE(
        QString::fromStdString(dict.dump()),
        QStringLiteral(R"({"articul":"","name":"Платье","description":"","group":"","color":"","size":"",)"
                       R"("unit_name":"шт","unit_label":"шт","unit_id":5,"quantity":2.0,"cost":10.0,)"
                       R"("cost_amount":20.0,"last_purchase_cost":"","margin_percent":50.0,"price":15.0,)"
                       R"("price_amount":30.0,"barcode":"","code":"","icps":"","id":"42"})"));
    // A row without a unit ID writes null. The other assertion shows that "item_id", though
    // accepted on reading, is not written; the value goes out as "id".
    table.set_unit(0, QStringLiteral("шт"), std::nullopt);
    QVERIFY(table.row_to_dict(0)["unit_id"].is_null());
    QVERIFY(!table.row_to_dict(0).contains("item_id"));
}

void RowDictionaryTest::roundTripKeepsTheRows() {
    // Source and target have different default mark-ups, 10 and 99. A mark-up lost on the way
    // would be filled with 99 and the row comparison would fail, even for the second row, where no
    // price is set.
    GridFixture source(2, 2, 10);
    source->set_text(0, COL_ARTICUL, QStringLiteral("A1"));
    source->set_text(0, COL_GROUP, QStringLiteral("Одежда/Платья"));
    source->set_text(0, COL_COLOR, QStringLiteral("красный"));
    source->set_number(0, COL_QTY, 1.5);
    source->set_number(0, COL_COST, 99.99);
    // Comes after the cost on purpose: setting the price derives the mark-up, whereas setting the
    // cost last would recalculate the price and lose the 120.
    source->set_number(0, COL_PRICE, 120);
    source->set_text(0, COL_BARCODE, QStringLiteral("4600000000001, 4600000000002"));
    source->set_text(0, COL_ICPS, QStringLiteral("12345678901234567"));
    source->set_last_purchase_cost(0, QStringLiteral("95.50"));
    source->add_empty_row();
    source->set_unit(1, QStringLiteral("кг"), 2);

    GridFixture target(2, 2, 99);
    // Goes through real JSON text and not just the object in memory, so number formatting and the
    // Cyrillic text are part of the round trip.
    target->replace_with_dicts(json::parse(source->to_json_list().dump()));
    QCOMPARE(target->rowCount(), 2);
    QCOMPARE(target.row(0), source.row(0));
    QCOMPARE(target.row(1), source.row(1));
}

// Blank rows are not skipped on output, so positions in the list match grid rows. to_json_list has
// to be the same sequence wrapped in one JSON array.
void RowDictionaryTest::rowsAsDictsIncludeBlankRows() {
    GridFixture grid;
    grid->set_text(0, COL_NAME, QStringLiteral("x"));
    grid->add_empty_row();
    const std::vector<json> rows = grid->rows_as_dicts();
    QCOMPARE(rows.size(), size_t(2));
    QVERIFY(rows[1]["name"] == json(""));
    QVERIFY(grid->to_json_list() == json(rows));
}

void RowDictionaryTest::addRowFromDictInsertsAfter() {
    GridFixture grid;
    grid->set_text(0, COL_NAME, QStringLiteral("first"));
    grid->add_empty_row();
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    // Inserting after row 0 gives index 1 and pushes the blank row to 2. The next call names no
    // position, so its row is appended at index 3.
    QCOMPARE(grid->add_row_from_dict(json{{"name", "middle"}, {"quantity", 2}}, 0), 1);
    QCOMPARE(grid->add_row_from_dict(json{{"name", "last"}}), 3);
    QCOMPARE(grid->get_text(1, COL_NAME), QStringLiteral("middle"));
    QCOMPARE(grid->get_text(3, COL_NAME), QStringLiteral("last"));
    QVERIFY(totals.count() >= 2);
    // The first signal argument is the total quantity: 2 from the middle row and nothing from the
    // others.
    QCOMPARE(totals.last().at(0).toDouble(), 2.0);
}

// Loading must not announce rows one by one: 100 rows give one model reset, no insert signal and
// one totalsChanged. The spies are created after the fixture, so signals from building the grid
// are not counted.
void RowDictionaryTest::replaceWithDictsLoadsInOneReset() {
    GridFixture grid;
    QSignalSpy reset(grid->product_model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(grid->product_model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    std::vector<json> rows;
    for (int i = 0; i < 100; ++i) {
        rows.push_back(json{{"name", "row " + std::to_string(i)}, {"quantity", 1}, {"cost", 2}});
    }
    grid->replace_with_dicts(rows);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(grid->rowCount(), 100);
    QCOMPARE(totals.count(), 1);
    // The second signal argument is the total cost: 100 rows of 1 * 2.
    QCOMPARE(totals.last().at(1).toDouble(), 200.0);
    // An empty sequence leaves one blank row.
    grid->replace_with_dicts(std::vector<json>{});
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid.row(0), ProductRowData{});
}

void RowDictionaryTest::nonObjectsReadAsBlankRows() {
    GridFixture grid(0, 0, 20);
    // Elements that are not objects still take a place, so the object at index 3 lands in row 3.
    // The blank rows get the default mark-up of 20.
    grid->replace_with_dicts(json::parse(R"([42, "text", null, {"name": "x"}])"));
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid.row(0).margin_percent, 20.0);
    QCOMPARE(grid->get_text(3, COL_NAME), QStringLiteral("x"));
    // An object where a list is expected counts as empty. Its "name" is not read, and the grid
    // falls back to one blank row.
    grid->replace_with_dicts(json::object({{"name", "not a list"}}));
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->get_text(0, COL_NAME), QString());
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// here, after the class, for its meta-object code to be compiled.
TALDOR_REGISTER_TEST(RowDictionaryTest);
#include "row_dict_test.moc"
