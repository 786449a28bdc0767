/*
 * Checks a price change sent to a local service in three steps: create a document, add an
 * operation that holds the old and the new price, then perform the document. The tests compare the
 * exact bodies sent, the price history read afterwards, and the reaction to odd answers and failed
 * requests. Creating and adding report trouble by exceptions, while performing returns a warning
 * text that is empty on success. All tests share one service that is reset before each run, so
 * journal entries, planned answers and documents must not be expected to carry over.
 */
#include "labels/price_format.h"
#include "purchase/price_log.h"
#include "purchase/set_price_document.h"
#include "purchase_core_fixture.h"
#include "support/test_registry.h"

#include <QTest>
#include <algorithm>

using namespace taldor;
using namespace taldor::testing;
using Json = nlohmann::json;

namespace {

// The paths stand in the order in which a price change uses them. Tests use them both to pick
// journal entries and to plan answers or faults.
constexpr const char* ADD_PATH = "/v1/DocSetPrice/Add";
constexpr const char* OPERATION_PATH = "/v1/SetPriceOperation/Add";
constexpr const char* PERFORM_PATH = "/v1/DocSetPrice/Perform";

// The bodies the service received on `path`, as sent.
QStringList sent_texts(const KolvexLocal& service, const char* path) {
    QStringList bodies;
    for (const Json& entry : service.journal(QString::fromLatin1(path))) {
        // The text is compared instead of parsed JSON because parsing would lose the order of keys
        // and the difference between 1200.0 and 1200.
        bodies.append(shown(entry.at("body_text")));
    }
    return bodies;
}

// The result points into the given state, so the caller must keep that object alive while using
// it. It is null when no document has the ID.
const Json* set_price_document_in(const Json& state, qint64 id) {
    const Json& documents = state.at("setprice_docs");
    // Reading a key through operator[] of a const Json needs the key to exist, so the documents
    // searched here must have an id.
    const auto found = std::find_if(documents.begin(), documents.end(),
                                    [&](const Json& document) { return document["id"] == id; });
    return found != documents.end() ? &*found : nullptr;
}

} // namespace

class SetPriceDocumentTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void bodiesHaveTheKeysInOrder_data();
    void bodiesHaveTheKeysInOrder();
    void priceChangeReachesTheHistory_data();
    void priceChangeReachesTheHistory();
    void newDocumentId_data();
    void newDocumentId();
    void operationAnswer_data();
    void operationAnswer();
    void refusedOperationLeavesTheEmptyDocument();
    void performAnswer_data();
    void performAnswer();
    void secondPerformOnlyWarns();
    void failedRequests();

private:
    // Started once and shared by the whole class. Tests that send requests make their own
    // ServiceClient for it.
    std::unique_ptr<KolvexLocal> m_service;
};

// Qt Test runs this once before the tests and runs none of them if a check here fails, so no test
// meets a service that did not start.
void SetPriceDocumentTest::initTestCase() {
    m_service = start_demo_service();
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
}

// Runs before each test and also before each data row. The journal checks depend on it: a list of
// exactly one body, or a count of three requests, would fail with entries left by an earlier row.
void SetPriceDocumentTest::init() {
    m_service->reset();
}

void SetPriceDocumentTest::bodiesHaveTheKeysInOrder_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("document") << QString::fromStdString(set_price_document_body(3).dump())
                              << QStringLiteral(R"({"price_type_id":3})");
    // A plain nlohmann::json object sorts its keys and would put base_value before document_id, so
    // the expected text fixes the order too. A whole price keeps its .0 because it is written as a
    // double.
    QTest::newRow("operation, whole prices")
        << QString::fromStdString(set_price_operation_body(41, 7, 1200.0, 1250.0).dump())
        << QStringLiteral(R"([{"document_id":41,"item_id":7,"base_value":1200.0,"new_value":1250.0}])");
    QTest::newRow("operation, fractions")
        << QString::fromStdString(set_price_operation_body(41, 7, 0.0, 1250.55).dump())
        << QStringLiteral(R"([{"document_id":41,"item_id":7,"base_value":0.0,"new_value":1250.55}])");
}

void SetPriceDocumentTest::bodiesHaveTheKeysInOrder() {
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(body, expected);
}

void SetPriceDocumentTest::priceChangeReachesTheHistory_data() {
    QTest::addColumn<double>("new_price");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("shown_price"); // the current price the next search shows
    QTest::newRow("whole price") << 1750.0 << 0 << 1750.0;
    // 99.5 and 98.5 lie halfway between two whole numbers and end at the even one, 100 and 98. The
    // decimals make no difference to the expected price.
    QTest::newRow("99.5 at 0 decimals") << 99.5 << 0 << 100.0;
    QTest::newRow("99.5 at 2 decimals") << 99.5 << 2 << 100.0;
    QTest::newRow("98.5 at 0 decimals") << 98.5 << 0 << 98.0;
    QTest::newRow("98.5 at 2 decimals") << 98.5 << 2 << 98.0;
    QTest::newRow("98.5 at 4 decimals") << 98.5 << 4 << 98.0;
}

void SetPriceDocumentTest::priceChangeReachesTheHistory() {
    QFETCH(double, new_price);
    QFETCH(int, decimals);
    QFETCH(double, shown_price);
    ServiceClient client(*m_service);
    const PriceLogValues before = resolve_price_log_values(fetch_item_price_log(client.api, 7, 1));
    // A failed QVERIFY leaves the function, so the optional is not dereferenced when empty.
    QVERIFY(before.current.has_value());
    // This price is sent as base_value and must come back as the previous price once the document
    // is performed.
    const double old_price = *before.current;

    const qint64 document = create_set_price_document(client.api, 1);
    add_set_price_operation(client.api, document, 7, old_price, new_price);
    QCOMPARE(perform_set_price_document(client.api, document), QString());

    const QString id = QString::number(document);
    QCOMPARE(sent_texts(*m_service, ADD_PATH), QStringList{QStringLiteral(R"({"price_type_id":1})")});
    // The prices are formatted by the JSON library, as in the body itself, so the texts can agree
    // digit for digit. Giving arg all three strings fills the places in one pass.
    QCOMPARE(sent_texts(*m_service, OPERATION_PATH),
             QStringList{QStringLiteral(R"([{"document_id":%1,"item_id":7,"base_value":%2,"new_value":%3}])")
                             .arg(id, QString::fromStdString(Json(old_price).dump()),
                                  QString::fromStdString(Json(new_price).dump()))});
    // Only base_value can match: a comma follows it, while a brace follows new_value and the IDs
    // have no fraction. The comparison above has shown that the list has an entry, which front()
    // needs.
    QVERIFY(sent_texts(*m_service, OPERATION_PATH).front().contains(QStringLiteral(".0,")));
    QCOMPARE(sent_texts(*m_service, PERFORM_PATH), QStringList{QStringLiteral(R"({"id":%1})").arg(id)});

    // The next search reads the new price from the history, a whole number at any precision.
    const PriceLogValues after = resolve_price_log_values(fetch_item_price_log(client.api, 7, 1));
    QVERIFY(after.current.has_value());
    QCOMPARE(round_price_value(*after.current, decimals), shown_price);
    // The fallback -1.0 turns a missing previous price into a failed comparison instead of an
    // exception.
    QCOMPARE(after.previous.value_or(-1.0), old_price);
}

void SetPriceDocumentTest::newDocumentId_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("id"); // -1: refused
    QTest::addColumn<QString>("error");
    const QString unexpected = QStringLiteral("Неожиданный ответ при создании документа установки цен");
    const QString missing = QStringLiteral("Сервер не вернул идентификатор документа установки цен");
    const QString bad = QStringLiteral("Некорректный идентификатор документа установки цен");
    // The ID is accepted as an integer, as text and as a double without a fraction, so "1045"
    // gives 1045 and 12.0 gives 12.
    QTest::newRow("integer") << QByteArray(R"({"ok": true, "result": {"new_id": 77}})") << qint64(77)
                             << QString();
    QTest::newRow("text") << QByteArray(R"({"ok": true, "result": {"new_id": "1045"}})") << qint64(1045)
                          << QString();
    QTest::newRow("whole double") << QByteArray(R"({"ok": true, "result": {"new_id": 12.0}})") << qint64(12)
                                  << QString();
    // An absent key, null, empty text and zero all count as no ID and share one message. A value
    // that is there but is not a whole number, such as abc or 10.5, gets a different one.
    QTest::newRow("missing") << QByteArray(R"({"ok": true, "result": {"id": 5}})") << qint64(-1) << missing;
    QTest::newRow("null") << QByteArray(R"({"ok": true, "result": {"new_id": null}})") << qint64(-1)
                          << missing;
    QTest::newRow("empty text") << QByteArray(R"({"ok": true, "result": {"new_id": ""}})") << qint64(-1)
                                << missing;
    QTest::newRow("zero") << QByteArray(R"({"ok": true, "result": {"new_id": 0}})") << qint64(-1) << missing;
    QTest::newRow("zero as text") << QByteArray(R"({"ok": true, "result": {"new_id": "0"}})") << qint64(-1)
                                  << missing;
    QTest::newRow("abc") << QByteArray(R"({"ok": true, "result": {"new_id": "abc"}})") << qint64(-1) << bad;
    QTest::newRow("fraction") << QByteArray(R"({"ok": true, "result": {"new_id": 10.5}})") << qint64(-1)
                              << bad;
    // A usable new_id of 5 does not rescue an answer whose ok is false. A missing ok is refused
    // here as well, though the operation and perform answers may leave it out.
    QTest::newRow("not ok") << QByteArray(R"({"ok": false, "result": {"new_id": 5}})") << qint64(-1)
                            << unexpected;
    QTest::newRow("ok missing") << QByteArray(R"({"result": {"new_id": 5}})") << qint64(-1) << unexpected;
    QTest::newRow("result not a record")
        << QByteArray(R"({"ok": true, "result": [5]})") << qint64(-1) << unexpected;
    QTest::newRow("answer not a record") << QByteArray(R"([{"new_id": 5}])") << qint64(-1) << unexpected;
}

void SetPriceDocumentTest::newDocumentId() {
    QFETCH(QByteArray, answer);
    QFETCH(qint64, id);
    QFETCH(QString, error);
    // The answer has to be planned before the request that is to receive it.
    answer_next(*m_service, ADD_PATH, parsed(answer));
    ServiceClient client(*m_service);
    try {
        // Both ways out are checked. A return in a row that expects an error fails on the ID or on
        // the error text, and an exception in a good row fails in the catch, where its message is
        // compared with an empty string.
        QCOMPARE(create_set_price_document(client.api, 1), id);
        QCOMPARE(QString(), error);
    } catch (const SetPriceError& refused) {
        QCOMPARE(QString::fromUtf8(refused.what()), error);
    }
}

void SetPriceDocumentTest::operationAnswer_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ok true") << QByteArray(R"({"ok": true, "result": {"row_affected": 1}})") << true;
    // A missing or null ok counts as success, but an ok that is the text "true" does not. The
    // answer must also be a record, so the array is refused although its element has ok true.
    QTest::newRow("without ok") << QByteArray(R"({"result": {"row_affected": 1}})") << true;
    QTest::newRow("empty record") << QByteArray("{}") << true;
    QTest::newRow("ok null") << QByteArray(R"({"ok": null})") << true;
    QTest::newRow("ok false") << QByteArray(R"({"ok": false, "error": "Unknown item_id"})") << false;
    QTest::newRow("ok as text") << QByteArray(R"({"ok": "true"})") << false;
    QTest::newRow("array") << QByteArray(R"([{"ok": true}])") << false;
}

void SetPriceDocumentTest::operationAnswer() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, accepted);
    answer_next(*m_service, OPERATION_PATH, parsed(answer));
    ServiceClient client(*m_service);
    try {
        // No document is created first, because the planned answer alone decides the outcome.
        add_set_price_operation(client.api, 1, 7, 1200.0, 1250.0);
        QVERIFY(accepted);
    } catch (const SetPriceError& refused) {
        QVERIFY(!accepted);
        // The message is fixed. The service's own error text, such as Unknown item_id, does not
        // appear in it.
        QCOMPARE(QString::fromUtf8(refused.what()),
                 QStringLiteral("Не удалось добавить операцию установки цены"));
    }
}

// Nothing is rolled back: the document stays, open and without operations.
void SetPriceDocumentTest::refusedOperationLeavesTheEmptyDocument() {
    ServiceClient client(*m_service);
    const qint64 document = create_set_price_document(client.api, 1);
    // The service refuses item 999999, so the exception comes when the document already exists.
    QVERIFY_THROWS_EXCEPTION(SetPriceError, add_set_price_operation(client.api, document, 999999, 0.0, 10.0));
    // The state stays in a variable because the pointer found next refers to its contents.
    const Json state = m_service->state();
    const Json* stored = set_price_document_in(state, document);
    QVERIFY(stored != nullptr);
    QCOMPARE(shown((*stored)["operations"]), QStringLiteral("[]"));
    QCOMPARE(shown((*stored)["performed"]), QStringLiteral("false"));
}

void SetPriceDocumentTest::performAnswer_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("warning");
    const QString refused = QStringLiteral("Не удалось провести документ установки цен.");
    QTest::newRow("ok true") << QByteArray(R"({"ok": true, "result": {"performed": true}})") << QString();
    QTest::newRow("without ok") << QByteArray(R"({"result": {}})") << QString();
    // A refusal comes back as text and not as an exception, be it ok false, an ok of 0 or an
    // answer that is not a record. A missing ok still counts as performed.
    QTest::newRow("ok false") << QByteArray(R"({"ok": false, "error": "x"})") << refused;
    QTest::newRow("ok as number") << QByteArray(R"({"ok": 0})") << refused;
    QTest::newRow("not a record") << QByteArray("true") << refused;
}

void SetPriceDocumentTest::performAnswer() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, warning);
    answer_next(*m_service, PERFORM_PATH, parsed(answer));
    ServiceClient client(*m_service);
    QCOMPARE(perform_set_price_document(client.api, 1), warning);
}

void SetPriceDocumentTest::secondPerformOnlyWarns() {
    ServiceClient client(*m_service);
    const qint64 document = create_set_price_document(client.api, 1);
    add_set_price_operation(client.api, document, 7, 1200.0, 1250.0);
    QCOMPARE(perform_set_price_document(client.api, document), QString());
    // The service does not perform a document twice, and the caller gets the same warning as for
    // an answer with ok false.
    QCOMPARE(perform_set_price_document(client.api, document),
             QStringLiteral("Не удалось провести документ установки цен."));
}

// A failed request of the document or the operation passes its own error on; a failed
// perform becomes the warning.
void SetPriceDocumentTest::failedRequests() {
    m_service->add_fault({{"path", ADD_PATH}, {"status", 400}});
    m_service->add_fault({{"path", OPERATION_PATH}, {"status", 400}});
    m_service->add_fault({{"path", PERFORM_PATH}, {"status", 400}});
    ServiceClient client(*m_service);

    // An HTTP failure keeps the type ApiHttpError and does not become a SetPriceError, so a caller
    // of these two functions has both to handle.
    QVERIFY_THROWS_EXCEPTION(ApiHttpError, create_set_price_document(client.api, 1));
    QVERIFY_THROWS_EXCEPTION(ApiHttpError, add_set_price_operation(client.api, 1, 7, 0.0, 10.0));
    const QString warning = perform_set_price_document(client.api, 1);
    const QString prefix = QStringLiteral("Ошибка проведения документа: ");
    // The text after the prefix describes the failure and is not fixed here. The test asks only
    // that there is some.
    QVERIFY2(warning.startsWith(prefix) && warning.size() > prefix.size(), qPrintable(warning));
    QCOMPARE(m_service->journal().size(), size_t(3)); // a refused request is not sent again
}

TALDOR_REGISTER_TEST(SetPriceDocumentTest);
#include "set_price_document_test.moc"
