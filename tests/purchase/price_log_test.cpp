/*
 * Checks how a price history is requested, which records of the answer are kept, and how a current
 * and a previous price are picked from them. The picking cases work on JSON literals alone. The
 * fetching cases send requests through a ServiceClient to a local service that is started once for
 * the class and reset before each test. Answers and faults are scripted on that service before the
 * call under test, and its journal then shows what was sent. A function ending in _data fills the
 * table for the test function of the same stem.
 */
#include "purchase/price_log.h"
#include "purchase_core_fixture.h"
#include "support/test_registry.h"

#include <QTest>

using namespace taldor;
using namespace taldor::testing;
using Json = nlohmann::json;

namespace {

constexpr const char* PRICE_LOG_PATH = "/v1/ItemPriceLog/Get";

// The parsed value sits in a named local because both iterators must come from one object that
// lives until the vector is filled.
std::vector<Json> log_entries(const QByteArray& text) {
    const Json parsed_entries = parsed(text);
    return {parsed_entries.begin(), parsed_entries.end()};
}

// A resolved price as the table below writes it: the whole number, or -1 for none.
double shown_price(const std::optional<double>& price) {
    // The marker -1 works because no case in the table has a negative price of its own.
    return price.value_or(-1.0);
}

} // namespace

class PriceLogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void resolve_data();
    void resolve();
    void bodyHasTheKeysInOrderAndWholeIds();
    void fetchSendsTheBodyAndGivesTheHistoryNewestFirst();
    void fetchKeepsOnlyRecordsOfAUsableAnswer_data();
    void fetchKeepsOnlyRecordsOfAUsableAnswer();
    void failedFetchNamesTheHistory();

private:
    std::unique_ptr<KolvexLocal> m_service;
};

void PriceLogTest::initTestCase() {
    m_service = start_demo_service();
    // When this check fails, Qt Test skips the test functions, so none of them runs against a
    // service that did not start.
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
}

void PriceLogTest::init() {
    m_service->reset();
}

void PriceLogTest::resolve_data() {
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<double>("current"); // -1: none
    QTest::addColumn<double>("previous");
    QTest::newRow("no entries") << QByteArray("[]") << -1.0 << -1.0;
    // The previous price is the first later one that differs from the current: the second 1500 is
    // passed over and 1200 is taken.
    QTest::newRow("1500, 1500, 1200, 1000")
        << QByteArray(R"([{"value": 1500}, {"value": 1500}, {"value": 1200}, {"value": 1000}])") << 1500.0
        << 1200.0;
    // With no differing price to find, the previous price falls back to the current one.
    QTest::newRow("single entry") << QByteArray(R"([{"value": 1500.0}])") << 1500.0 << 1500.0;
    // The current price may come from the first entry alone. When that entry has no usable value,
    // both results are none, although 1500 and 1200 follow.
    QTest::newRow("first without value")
        << QByteArray(R"([{"date": 5}, {"value": 1500}, {"value": 1200}])") << -1.0 << -1.0;
    QTest::newRow("first value null") << QByteArray(R"([{"value": null}, {"value": 1200}])") << -1.0 << -1.0;
    QTest::newRow("first value not a number")
        << QByteArray(R"([{"value": "abc"}, {"value": 1200}])") << -1.0 << -1.0;
    // Prices are compared after rounding: 1499.5 becomes 1500, which equals the next entry, so the
    // previous price falls back to 1500.
    QTest::newRow("1499.5 then 1500")
        << QByteArray(R"([{"value": 1499.5}, {"value": 1500}])") << 1500.0 << 1500.0;
    QTest::newRow("99.5 up to even") << QByteArray(R"([{"value": 99.5}, {"value": 80}])") << 100.0 << 80.0;
    // Together with 99.5 giving 100, this shows halves going to the even neighbour; rounding
    // halves up would give 99 here.
    QTest::newRow("98.5 down to even") << QByteArray(R"([{"value": 98.5}, {"value": 80}])") << 98.0 << 80.0;
    // 1500.4 rounds to 1500 and so counts as unchanged; 1200.6 is the first different price and is
    // reported as 1201.
    QTest::newRow("previous rounded too")
        << QByteArray(R"([{"value": 1500}, {"value": 1500.4}, {"value": 1200.6}])") << 1500.0 << 1201.0;
    QTest::newRow("later entries without value skipped")
        << QByteArray(R"([{"value": 1500}, {"value": "x"}, {}, {"value": 1300}])") << 1500.0 << 1300.0;
    QTest::newRow("decimal text") << QByteArray(R"([{"value": " 1250.0 "}, {"value": "990"}])") << 1250.0
                                  << 990.0;
}

void PriceLogTest::resolve() {
    QFETCH(QByteArray, entries);
    QFETCH(double, current);
    QFETCH(double, previous);
    const PriceLogValues values = resolve_price_log_values(log_entries(entries));
    QCOMPARE(shown_price(values.current), current);
    QCOMPARE(shown_price(values.previous), previous);
}

void PriceLogTest::bodyHasTheKeysInOrderAndWholeIds() {
    // Comparing the dumped text pins the key order and the form of the IDs: 812.0 in place of 812
    // would fail.
    QCOMPARE(QString::fromStdString(price_log_body(812, 2).dump()),
             QStringLiteral(R"({"item_ids":[812],"price_type_ids":[2]})"));
}

void PriceLogTest::fetchSendsTheBodyAndGivesTheHistoryNewestFirst() {
    ServiceClient client(*m_service);

    const std::vector<Json> entries = fetch_item_price_log(client.api, 7, 1);

    const Json sent = m_service->journal(QString::fromLatin1(PRICE_LOG_PATH));
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(shown(sent[0]["body_text"]), QStringLiteral(R"({"item_ids":[7],"price_type_ids":[1]})"));
    // Without this check an empty history would pass the loop unnoticed, and front() below would
    // be undefined.
    QVERIFY(!entries.empty());
    for (const Json& entry : entries) {
        QCOMPARE(entry["item_id"].get<qint64>(), qint64(7));
        QCOMPARE(entry["price_type_id"].get<qint64>(), qint64(1));
    }
    // The first entry is the item's current price.
    const Json item = client.api.post_json("/v1/Item/GetExt", {{"ids", {7}}, {"price_type_id", 1}});
    QCOMPARE(shown(entries.front()["value"]), shown(item["result"][0]["price"]));
}

void PriceLogTest::fetchKeepsOnlyRecordsOfAUsableAnswer_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("values"); // the entries' values, compact JSON
    // Elements that are not objects are dropped one by one and the order of the rest is kept, so 1
    // and 2 remain.
    QTest::newRow("records only")
        << QByteArray(R"({"ok": true, "result": [{"value": 1}, 5, "x", null, [], {"value": 2}]})")
        << QStringLiteral("[1,2]");
    QTest::newRow("empty history") << QByteArray(R"({"ok": true, "result": []})") << QStringLiteral("[]");
    QTest::newRow("not ok") << QByteArray(R"({"ok": false, "result": [{"value": 1}], "error": "x"})")
                            << QStringLiteral("[]");
    // A missing "ok" counts as a refusal, even though the result holds a well-formed record.
    QTest::newRow("ok missing") << QByteArray(R"({"result": [{"value": 1}]})") << QStringLiteral("[]");
    QTest::newRow("result not an array")
        << QByteArray(R"({"ok": true, "result": {"value": 1}})") << QStringLiteral("[]");
    QTest::newRow("answer not a record") << QByteArray(R"([{"value": 1}])") << QStringLiteral("[]");
}

void PriceLogTest::fetchKeepsOnlyRecordsOfAUsableAnswer() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, values);
    answer_next(*m_service, PRICE_LOG_PATH, parsed(answer));
    ServiceClient client(*m_service);

    Json read = Json::array();
    for (const Json& entry : fetch_item_price_log(client.api, 7, 1)) {
        read.push_back(entry["value"]);
    }
    QCOMPARE(shown(read), values);
}

void PriceLogTest::failedFetchNamesTheHistory() {
    m_service->add_fault({{"path", PRICE_LOG_PATH}, {"status", 400}});
    ServiceClient client(*m_service);
    try {
        fetch_item_price_log(client.api, 7, 1);
        QFAIL("a refused request must fail");
    } catch (const PriceLogError& error) {
        // An empty cause would let the message comparison below pass on the prefix alone.
        QVERIFY(!error.cause().isEmpty());
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("Не удалось получить историю цен: ") + error.cause());
    }
}

TALDOR_REGISTER_TEST(PriceLogTest);
#include "price_log_test.moc"
