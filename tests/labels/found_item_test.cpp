/*
 * Checks how a found entry, given as JSON, turns into the values and lines that the dialogs show.
 * describe_found_item builds a FoundItem from the entry, apply_price_log_values then overrides its
 * prices, and found_item_lines writes the item out as text. found_item_id works on the entry
 * directly. Many rows hold missing or wrongly typed fields, because these must give empty or zero
 * values and not an exception.
 */
#include "labels/found_item.h"
#include "support/test_registry.h"

#include <QTest>

using namespace taldor;
using Json = nlohmann::json;

// What the item dialogs show of a found entry, read from the service's record.
class FoundItemTest : public QObject {
    Q_OBJECT

private slots:
    void describe_data();
    void describe();
    void stockQuantity_data();
    void stockQuantity();
    void itemId_data();
    void itemId();
    void priceLogValuesReplaceThePrices();
    void panelLines();
};

void FoundItemTest::describe_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("size");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("cost");
    // The texts come from the "name" of each record, and the size needs no id. At two decimals the
    // cost 700.456 becomes 700.46.
    QTest::newRow("records") << QByteArray(R"({"item": {"color": {"id": 3, "name": "Синий"},
        "size": {"name": "XL"}}, "price": 1250, "last_purchase_cost": 700.456})")
                             << "Синий"
                             << "XL" << 1250.0 << 700.46;
    // Plain strings are accepted in place of records, and a price given as text is parsed and
    // rounded: "99.994" gives 99.99. The absent cost counts as 0.
    QTest::newRow("plain texts trimmed")
        << QByteArray(R"({"item": {"color": " красный ", "size": "42 "}, "price": "99.994"})") << "красный"
        << "42" << 99.99 << 0.0;
    // A number or null is not taken as a text, a negative price becomes 0, and so does a cost that
    // cannot be parsed.
    QTest::newRow("other kinds empty")
        << QByteArray(R"({"item": {"color": 5, "size": null}, "price": -20, "last_purchase_cost": "abc"})")
        << ""
        << "" << 0.0 << 0.0;
    QTest::newRow("no item") << QByteArray(R"({"price": 0})") << ""
                             << "" << 0.0 << 0.0;
    // The price sits beside the item, not in it, so it is read even when the item is unusable.
    QTest::newRow("item not a record") << QByteArray(R"({"item": "x", "price": 10.5})") << ""
                                       << "" << 10.5 << 0.0;
}

void FoundItemTest::describe() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, color);
    QFETCH(QString, size);
    QFETCH(double, price);
    QFETCH(double, cost);
    const FoundItem found = describe_found_item(Json::parse(entry), 2, StockRounding::DropFraction);
    QCOMPARE(found.color, color);
    QCOMPARE(found.size, size);
    QCOMPARE(found.price, price);
    // Without price log values the old price starts out equal to the current one.
    QCOMPARE(found.old_price, price);
    QCOMPARE(found.cost, cost);
}

void FoundItemTest::stockQuantity_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<qint64>("dropped");
    QTest::addColumn<qint64>("nearest");
    // Each row gives the expected quantity for both roundings: first with the fraction dropped,
    // then to the nearest whole number.
    QTest::newRow("12.7") << QByteArray(R"({"quantity": {"common": 12.7}})") << qint64(12) << qint64(13);
    // A tie goes to the even neighbour: 12.5 gives 12, while 13.5 in the next row gives 14.
    // Rounding halves up would give 13 here.
    QTest::newRow("12.5 to even") << QByteArray(R"({"quantity": {"common": 12.5}})") << qint64(12)
                                  << qint64(12);
    QTest::newRow("13.5 to even") << QByteArray(R"({"quantity": {"common": 13.5}})") << qint64(13)
                                  << qint64(14);
    // Dropping the fraction moves towards zero, so -2.7 gives -2 where a floor would give -3.
    // Unlike a price, a negative quantity is kept.
    QTest::newRow("negative") << QByteArray(R"({"quantity": {"common": -2.7}})") << qint64(-2) << qint64(-3);
    QTest::newRow("text") << QByteArray(R"({"quantity": {"common": "7.9"}})") << qint64(7) << qint64(8);
    QTest::newRow("not a number") << QByteArray(R"({"quantity": {"common": "abc"}})") << qint64(0)
                                  << qint64(0);
    QTest::newRow("no common") << QByteArray(R"({"quantity": {}})") << qint64(0) << qint64(0);
    QTest::newRow("quantity not a record") << QByteArray(R"({"quantity": 12})") << qint64(0) << qint64(0);
    // 1e300 does not fit into qint64; the result is 0, not the largest value.
    QTest::newRow("huge") << QByteArray(R"({"quantity": {"common": 1e300}})") << qint64(0) << qint64(0);
}

void FoundItemTest::stockQuantity() {
    QFETCH(QByteArray, entry);
    QFETCH(qint64, dropped);
    QFETCH(qint64, nearest);
    const Json parsed = Json::parse(entry);
    QCOMPARE(describe_found_item(parsed, 2, StockRounding::DropFraction).quantity, dropped);
    QCOMPARE(describe_found_item(parsed, 2, StockRounding::NearestEven).quantity, nearest);
}

void FoundItemTest::itemId_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<qint64>("id"); // -1: none
    // The places are tried in order: the item's "id", the item's "item_id", then the entry's own
    // "item_id". All three are filled here and the first wins.
    QTest::newRow("item id first") << QByteArray(R"({"item": {"id": 5, "item_id": 6}, "item_id": 7})")
                                   << qint64(5);
    // An unusable id does not end the search: "x" is passed over, and the text "6" is accepted as
    // a number.
    QTest::newRow("item id not whole")
        << QByteArray(R"({"item": {"id": "x", "item_id": "6"}, "item_id": 7})") << qint64(6);
    // 7.0 counts as whole although it is stored as a floating-point number.
    QTest::newRow("entry's item id") << QByteArray(R"({"item": {"id": null}, "item_id": 7.0})") << qint64(7);
    // 1.5 is not whole and no other place is filled, so there is no id; value_or(-1) in the test
    // turns that into -1.
    QTest::newRow("none") << QByteArray(R"({"item": {"id": 1.5}})") << qint64(-1);
}

void FoundItemTest::itemId() {
    QFETCH(QByteArray, entry);
    QFETCH(qint64, id);
    QCOMPARE(found_item_id(Json::parse(entry)).value_or(-1), id);
}

void FoundItemTest::priceLogValuesReplaceThePrices() {
    FoundItem found = describe_found_item(Json::parse(R"({"price": 1300})"), 2, StockRounding::DropFraction);
    // The three calls work on the same item, each starting from the prices the last one left.
    // Empty values change nothing.
    apply_price_log_values(found, {}, 2);
    QCOMPARE(found.price, 1300.0);
    QCOMPARE(found.old_price, 1300.0);
    apply_price_log_values(found, {1500.0, 1200.0}, 2);
    QCOMPARE(found.price, 1500.0);
    QCOMPARE(found.old_price, 1200.0);
    // Each value is applied on its own: the missing first one keeps 1500, and the negative second
    // one is brought up to 0.
    apply_price_log_values(found, {std::nullopt, -5.0}, 2);
    QCOMPARE(found.price, 1500.0);
    QCOMPARE(found.old_price, 0.0);
}

void FoundItemTest::panelLines() {
    const Json entry = Json::parse(R"({"item": {"name": "Платье", "code": "1001", "articul": "PL-1",
        "color": {"name": "Синий"}, "size": "M"}, "price": 1250.5, "last_purchase_cost": 12345,
        "quantity": {"common": 3}})");
    FoundItem found = describe_found_item(entry, 2, StockRounding::DropFraction);
    // Set by hand so that the two price lines differ; the entry alone would give 1250.5 for both.
    found.old_price = 1100;
    // Prices are grouped by thousands and lose trailing zeros even at two decimals: 12345 has no
    // ".00" and 1250.5 does not become 1250.50.
    const QStringList expected{"Название: Платье",        "Код: 1001",         "Артикул: PL-1",
                               "Цвет: Синий | Размер: M", "Стоимость: 12 345", "Текущая цена: 1 250.5",
                               "Старая цена: 1 100",      "Кол-во: 3"};
    QCOMPARE(found_item_lines(found, 2), expected);
}

TALDOR_REGISTER_TEST(FoundItemTest);
#include "found_item_test.moc"
