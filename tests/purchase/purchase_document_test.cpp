/*
 * Checks both sides of creating a purchase document: the JSON body built from a header, and the
 * reading of the new document's ID from the answer. The body test compares exact text, and the
 * answer tests run on literals without a service. The last test joins the two, posting a body to a
 * local demo service, reading the ID from its answer and looking the document up in the service's
 * state.
 */
#include "purchase/purchase_document.h"
#include "purchase_core_fixture.h"
#include "support/test_registry.h"

#include <QTest>
#include <algorithm>

using namespace taldor;
using namespace taldor::testing;
using Json = nlohmann::json;

class PurchaseDocumentTest : public QObject {
    Q_OBJECT

private slots:
    void bodyHasTheKeysInTheServiceOrder();
    void newDocumentId_data();
    void newDocumentId();
    void createdDocumentCarriesTheHeader();
};

void PurchaseDocumentTest::bodyHasTheKeysInTheServiceOrder() {
    // The fields get different numbers, so a value written under the wrong key shows up in the
    // text.
    PurchaseDocumentHeader header;
    header.date = 1767225600;
    header.partner_id = 5;
    header.stock_id = 2;
    header.currency_id = 3;
    header.price_type_id = 4;
    header.vat_calculation_type = 6;
    header.attached_user_id = 7;
    // The dumped text is compared because parsing it into nlohmann::json would sort the keys and
    // hide a wrong order.
    QCOMPARE(QString::fromStdString(purchase_document_body(header).dump()),
             QStringLiteral(R"({"date":1767225600,"partner_id":5,"stock_id":2,"currency_id":3,)"
                            R"("price_type_id":4,"vat_calculation_type":6,"attached_user_id":7})"));
}

void PurchaseDocumentTest::newDocumentId_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("id"); // -1: none
    QTest::addColumn<QString>("warning");
    // This warning is for an answer whose outer shape is wrong or not marked ok; the one below is
    // for a usable answer without an ID. An ID that is present but malformed is quoted in its own
    // warning.
    const QString unexpected =
        QStringLiteral("Неожиданный ответ сервера при создании документа поступления.");
    const QString missing = QStringLiteral("Сервер не вернул идентификатор документа.");
    QTest::newRow("integer") << QByteArray(R"({"ok": true, "result": {"new_id": 77}})") << qint64(77)
                             << QString();
    QTest::newRow("text 1045") << QByteArray(R"({"ok": true, "result": {"new_id": "1045"}})") << qint64(1045)
                               << QString();
    // An "id" member does not replace the expected "new_id".
    QTest::newRow("missing") << QByteArray(R"({"ok": true, "result": {"id": 5}})") << qint64(-1) << missing;
    QTest::newRow("null") << QByteArray(R"({"ok": true, "result": {"new_id": null}})") << qint64(-1)
                          << missing;
    QTest::newRow("abc") << QByteArray(R"({"ok": true, "result": {"new_id": "abc"}})") << qint64(-1)
                         << QStringLiteral("Некорректный идентификатор документа: abc");
    // A fractional ID is refused, not cut to 10, since the cut number could name another document.
    QTest::newRow("fraction") << QByteArray(R"({"ok": true, "result": {"new_id": 10.5}})") << qint64(-1)
                              << QStringLiteral("Некорректный идентификатор документа: 10.5");
    // The status is judged before the ID: new_id 5 is well formed but must not be returned from a
    // refused answer.
    QTest::newRow("not ok") << QByteArray(R"({"ok": false, "result": {"new_id": 5}, "error": "x"})")
                            << qint64(-1) << unexpected;
    QTest::newRow("ok missing") << QByteArray(R"({"result": {"new_id": 5}})") << qint64(-1) << unexpected;
    // Only the boolean true counts as success here; the text "true" does not.
    QTest::newRow("ok as text") << QByteArray(R"({"ok": "true", "result": {"new_id": 5}})") << qint64(-1)
                                << unexpected;
    QTest::newRow("result not a map")
        << QByteArray(R"({"ok": true, "result": [5]})") << qint64(-1) << unexpected;
    QTest::newRow("answer not a map") << QByteArray(R"([{"new_id": 5}])") << qint64(-1) << unexpected;
}

void PurchaseDocumentTest::newDocumentId() {
    QFETCH(QByteArray, answer);
    QFETCH(qint64, id);
    QFETCH(QString, warning);
    const NewDocumentId read = read_new_document_id(parsed(answer));
    // The marker -1 cannot hide a real result, as the IDs expected in the table are positive.
    QCOMPARE(read.id.value_or(-1), id);
    QCOMPARE(read.warning, warning);
}

void PurchaseDocumentTest::createdDocumentCarriesTheHeader() {
    // The service is local to this test because the other tests of the class need none.
    const std::unique_ptr<KolvexLocal> service = start_demo_service();
    QVERIFY2(service->is_running(), qPrintable(service->error()));
    ServiceClient client(*service);
    PurchaseDocumentHeader header;
    header.date = 1767225600;
    header.partner_id = 2;
    header.stock_id = 2;
    header.price_type_id = 2;

    const NewDocumentId read =
        read_new_document_id(client.api.post_json("/v1/DocPurchase/Add", purchase_document_body(header)));

    // This check has to come before the search below, which dereferences the optional ID.
    QVERIFY(read.id.has_value());
    QCOMPARE(read.warning, QString());
    // A named copy is needed so that begin(), end() and the iterator found refer to one living
    // array.
    const Json documents = service->state()["purchase_docs"];
    const auto created = std::find_if(documents.begin(), documents.end(),
                                      [&](const Json& document) { return document["id"] == *read.id; });
    // Dereferencing the iterator is valid only once the document is known to be in the list.
    QVERIFY(created != documents.end());
    QCOMPARE((*created)["date"].get<qint64>(), header.date);
    QCOMPARE((*created)["partner_id"].get<qint64>(), qint64(2));
    QCOMPARE((*created)["stock_id"].get<qint64>(), qint64(2));
    QCOMPARE((*created)["price_type_id"].get<qint64>(), qint64(2));
}

TALDOR_REGISTER_TEST(PurchaseDocumentTest);
#include "purchase_document_test.moc"
