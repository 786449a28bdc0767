/*
 * Checks how grid rows become purchase operations in a document: rounding them into a snapshot,
 * filtering them, sending them in batches of up to 249, and summing up what the service accepted.
 * The tests script faults or answers on a local demo service, call add_purchase_operations, then
 * compare its result with the service's journal and the stored documents. The service and the item
 * IDs are shared by the class, while init() resets the service and makes a new client before each
 * test. Tests that look at stored operations first create a document, so its ID is known.
 */
#include "purchase/purchase_document.h"
#include "purchase/purchase_operations.h"
#include "purchase_core_fixture.h"
#include "support/test_registry.h"

#include <QTest>
#include <algorithm>

using namespace taldor;
using namespace taldor::testing;
using Json = nlohmann::json;

namespace {

// One progress report: "current/total message".
QString report(int current, int total, const QString& message) {
    return QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(message);
}

// Collects progress reports in the order they arrive, so a test can compare the whole sequence at
// once.
struct ProgressLog {
    QStringList reports;
    // The returned callback holds a pointer to this object, so the log must stay in place and
    // outlive the call it is passed to.
    ProgressCallback callback() {
        return ProgressCallback([this](int current, int total, const QString& message) {
            reports.append(report(current, total, message));
        });
    }
};

} // namespace

class PurchaseOperationsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void snapshotRoundsCostAndPriceLikeTheGrid();
    void rowsWorthSending_data();
    void rowsWorthSending();
    void threeHundredRowsGoInTwoBatches();
    void rowsWithoutIdOrQuantityAreNotSent();
    void noRowsSendsNothing();
    void failedRequests_data();
    void failedRequests();
    void answerLostAfterTheWorkIsNotSentAgain();
    void answers_data();
    void answers();
    void aFailedBatchDoesNotStopTheNext();
    void everyFailedBatchHasItsEntry();

private:
    qint64 create_document();
    std::vector<OperationRow> rows_with_ids(int count) const;
    qsizetype operations_in(qint64 document_id) const;
    // The service's address is known only at run time, so expected error texts get their URL from
    // here.
    QString url(const char* path) const { return m_service->base_url() + QString::fromLatin1(path); }

    std::unique_ptr<KolvexLocal> m_service;
    // Declared after the service, so it is destroyed first and the client does not outlive the
    // service it talks to.
    std::unique_ptr<ServiceClient> m_client;
    // Read once and reused after each reset(), which relies on the demo shop coming back with the
    // same items.
    std::vector<qint64> m_item_ids;
};

void PurchaseOperationsTest::initTestCase() {
    m_service = start_demo_service();
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
    const Json state = m_service->state();
    // The loop runs over a part of the local state, which therefore has to stay alive until the
    // loop ends.
    for (const Json& item : state["items"]) {
        m_item_ids.push_back(item["id"].get<qint64>());
    }
    // rows_with_ids() takes a remainder by this list's size, so an empty list would mean division
    // by zero.
    QVERIFY(!m_item_ids.empty());
}

void PurchaseOperationsTest::init() {
    m_service->reset();
    // A new client also brings its own FakeTime, so waits counted in one test do not carry over
    // into the next.
    m_client = std::make_unique<ServiceClient>(*m_service);
}

// Creates an empty document through the service and returns its ID, or -1 when the answer gave
// none. The journal is cleared afterwards, so a test sees only its own requests there. Faults for
// the operations path should be added after this call, as the tests here do.
qint64 PurchaseOperationsTest::create_document() {
    PurchaseDocumentHeader header;
    header.stock_id = 1;
    const NewDocumentId read =
        read_new_document_id(m_client->api.post_json("/v1/DocPurchase/Add", purchase_document_body(header)));
    m_service->clear_journal();
    return read.id.value_or(-1);
}

// `count` rows with known item IDs, quantity 2, cost 10.5 and price 15.
std::vector<OperationRow> PurchaseOperationsTest::rows_with_ids(int count) const {
    std::vector<OperationRow> rows;
    for (int row = 0; row < count; ++row) {
        // The IDs repeat from the start when more rows are wanted than the shop has items. Several
        // rows may therefore share an item, and tests tell them apart by row number.
        const qint64 id = m_item_ids[static_cast<size_t>(row) % m_item_ids.size()];
        rows.push_back({row, QString::number(id), 2.0, 10.5, 15.0});
    }
    return rows;
}

// Counts the operations stored in the document, read from the service's state and not from the
// client's result. A document that is not found gives -1, so a comparison with 0 also proves that
// the document exists.
qsizetype PurchaseOperationsTest::operations_in(qint64 document_id) const {
    const Json state = m_service->state();
    for (const Json& document : state["purchase_docs"]) {
        if (document["id"] == document_id) {
            return static_cast<qsizetype>(document["operations"].size());
        }
    }
    return -1;
}

void PurchaseOperationsTest::snapshotRoundsCostAndPriceLikeTheGrid() {
    ProductRowData first;
    first.item_id = QStringLiteral(" 812 ");
    first.quantity = 1.255;
    first.cost = 10.456;
    first.price = 2.675; // just below 2.675 in binary
    ProductRowData second;
    second.cost = 0.125;
    second.price = 99.999;
    GridSettings settings;
    settings.cost_price_decimals = 2;

    // The snapshot takes both rows, although the second has no item ID; filtering happens later,
    // when operations are built.
    const std::vector<OperationRow> rows = operation_rows_snapshot({first, second}, settings);

    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].row, 0);
    // The ID text keeps its blanks here. It is interpreted only when rows are chosen for sending.
    QCOMPARE(rows[0].item_id, QStringLiteral(" 812 "));
    QCOMPARE(rows[0].quantity, 1.255); // quantities are kept as the grid holds them
    QCOMPARE(rows[0].cost, 10.46);
    // The stored double lies slightly below 2.675, so rounding to two places gives 2.67 and not
    // 2.68.
    QCOMPARE(rows[0].price, 2.67);
    QCOMPARE(rows[1].row, 1);
    // 0.125 is exact in binary and therefore a true half, which goes to the even digit: 0.12, not
    // 0.13.
    QCOMPARE(rows[1].cost, 0.12);
    QCOMPARE(rows[1].price, 100.0);

    // With no decimals the same rows give whole numbers: 99.999 becomes 100 and 10.456 becomes 10.
    settings.cost_price_decimals = 0;
    QCOMPARE(operation_rows_snapshot({second}, settings)[0].price, 100.0);
    QCOMPARE(operation_rows_snapshot({first}, settings)[0].cost, 10.0);
}

void PurchaseOperationsTest::rowsWorthSending_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<bool>("worth");
    QTest::newRow("ID and quantity") << QStringLiteral("812") << 1.0 << true;
    // Blanks around the ID and a zero fraction are accepted, and a quantity below 1 is enough as
    // long as it is above 0.
    QTest::newRow("ID with fraction and blanks") << QStringLiteral(" 812.0 ") << 0.5 << true;
    QTest::newRow("quantity 0") << QStringLiteral("812") << 0.0 << false;
    QTest::newRow("negative quantity") << QStringLiteral("812") << -1.0 << false;
    QTest::newRow("ID 12a") << QStringLiteral("12a") << 1.0 << false;
    QTest::newRow("no ID") << QStringLiteral("  ") << 1.0 << false;
}

void PurchaseOperationsTest::rowsWorthSending() {
    QFETCH(QString, id);
    QFETCH(double, quantity);
    QFETCH(bool, worth);
    // This row has a quantity but no ID, so it never qualifies. Placed first, it makes the result
    // depend on the second row and shows that the search does not stop at the first.
    const OperationRow blank{0, QString(), 3.0, 1.0, 1.0};
    const OperationRow row{1, id, quantity, 1.0, 1.0};
    QCOMPARE(has_operation_rows({blank, row}), worth);
    QCOMPARE(has_operation_rows({}), false);
}

void PurchaseOperationsTest::threeHundredRowsGoInTwoBatches() {
    const qint64 document_id = create_document();
    QVERIFY(document_id > 0);
    ProgressLog progress;

    // 300 rows split into 249 and 51. The defaults of rows_with_ids() make each of them worth
    // sending.
    const AddOperationsResult result =
        add_purchase_operations(m_client->api, rows_with_ids(300), document_id, progress.callback());

    QCOMPARE(result.total_added, qint64(300));
    QCOMPARE(result.add_errors, QStringList());
    QCOMPARE(result.rows_in_ops, row_range(0, 300));
    QCOMPARE(result.rows_successful, row_range(0, 300));
    // The leading pair counts finished batches, and the trailing pair counts added rows out of all
    // rows to send. Each accepted batch is reported twice, before sending and after its answer,
    // between one opening and one closing report.
    QCOMPARE(progress.reports, (QStringList{
                                   QStringLiteral("0/2 Добавление операций: подготовка пакетов... 0/300"),
                                   QStringLiteral("0/2 Добавление операций: пакет 1/2 \u2014 0/300"),
                                   QStringLiteral("1/2 Добавление операций: пакет 1/2 \u2014 249/300"),
                                   QStringLiteral("1/2 Добавление операций: пакет 2/2 \u2014 249/300"),
                                   QStringLiteral("2/2 Добавление операций: пакет 2/2 \u2014 300/300"),
                                   QStringLiteral("2/2 Добавление операций завершено \u2014 300/300"),
                               }));
    const Json journal = m_service->journal(QString::fromLatin1(OPERATIONS_PATH));
    QCOMPARE(journal.size(), size_t(2));
    QCOMPARE(journal[0]["body"].size(), size_t(249));
    QCOMPARE(journal[1]["body"].size(), size_t(51));
    // The raw text is checked because the parsed body no longer shows the key order or that 2.0
    // was written with its fraction.
    QVERIFY(shown(journal[0]["body_text"])
                .startsWith(QStringLiteral(R"([{"document_id":%1,"item_id":%2,"quantity":2.0,"cost":10.5,)"
                                           R"("price":15.0},)")
                                .arg(document_id)
                                .arg(m_item_ids[0])));
    // Row 249, counting from 0, opens the second batch. The remainder repeats the way
    // rows_with_ids() picks its IDs, so the test holds for a shop of any size.
    QCOMPARE(journal[1]["body"][0]["item_id"].get<qint64>(), m_item_ids[249 % m_item_ids.size()]);
    QCOMPARE(operations_in(document_id), qsizetype(300));
}

void PurchaseOperationsTest::rowsWithoutIdOrQuantityAreNotSent() {
    // The scripted count matches the three rows expected to be sent, and the answer does not
    // depend on a document 41 being there.
    answer_next(*m_service, OPERATIONS_PATH, {{"ok", true}, {"result", {{"row_affected", 3}}}});
    // Rows 0, 1 and 3 fall out for quantity 0, a malformed ID and a missing ID. Row 5 stays
    // although its cost and price are 0.
    const std::vector<OperationRow> rows{
        {0, QStringLiteral("812"), 0.0, 1.0, 2.0},    {1, QStringLiteral("12a"), 1.0, 1.0, 2.0},
        {2, QStringLiteral("812.0"), 1.5, 3.25, 4.0}, {3, QString(), 1.0, 1.0, 2.0},
        {4, QStringLiteral(" 812 "), 1.0, 5.0, 6.0},  {5, QStringLiteral("7.9"), 2.0, 0.0, 0.0},
    };

    const AddOperationsResult result = add_purchase_operations(m_client->api, rows, 41);

    // The results name the row numbers of the grid, not positions within the batch, so gaps left
    // by skipped rows remain visible.
    QCOMPARE(result.rows_in_ops, (QList<int>{2, 4, 5}));
    QCOMPARE(result.rows_successful, (QList<int>{2, 4, 5}));
    QCOMPARE(result.total_added, qint64(3));
    const Json journal = m_service->journal(QString::fromLatin1(OPERATIONS_PATH));
    QCOMPARE(journal.size(), size_t(1));
    // Rows 2 and 4 name the same item and are still sent as separate operations in row order. The
    // ID "7.9" is cut to 7.
    QCOMPARE(shown(journal[0]["body_text"]),
             QStringLiteral(R"([{"document_id":41,"item_id":812,"quantity":1.5,"cost":3.25,"price":4.0},)"
                            R"({"document_id":41,"item_id":812,"quantity":1.0,"cost":5.0,"price":6.0},)"
                            R"({"document_id":41,"item_id":7,"quantity":2.0,"cost":0.0,"price":0.0}])"));
}

void PurchaseOperationsTest::noRowsSendsNothing() {
    ProgressLog progress;
    const std::vector<OperationRow> rows{{0, QStringLiteral("812"), 0.0, 1.0, 2.0},
                                         {1, QString(), 1.0, 1.0, 2.0}};

    // An empty table and a table with only unusable rows must end the same way: one error entry
    // and no request.
    for (const std::vector<OperationRow>& table : {std::vector<OperationRow>(), rows}) {
        const AddOperationsResult result =
            add_purchase_operations(m_client->api, table, 41, progress.callback());
        QCOMPARE(result.total_added, qint64(0));
        QCOMPARE(result.add_errors, QStringList{QStringLiteral("No rows with valid item IDs to add.")});
        QCOMPARE(result.rows_in_ops, QList<int>());
        QCOMPARE(result.rows_successful, QList<int>());
    }
    // Checked after both calls: returning early also skips the opening progress report.
    QCOMPARE(progress.reports, QStringList());
    // Without a path the journal is read as a whole, so a request to another address would fail
    // the test too.
    QCOMPARE(m_service->journal().size(), size_t(0));
}

// Each case lists the faults for successive requests to the operations path. Once they are used up
// the service answers normally, which is how a single 400 leads to an accepted fallback.
void PurchaseOperationsTest::failedRequests_data() {
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<QStringList>("bodies"); // starts of the bodies sent, in order
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("error"); // {url} stands for the operations URL
    // The first request sends a bare array of operations. The fallback wraps the same rows in an
    // object under "data", so the start of a body tells which form was sent.
    const QString array = QStringLiteral("[{");
    const QString data = QStringLiteral(R"({"data":[{)");
    QTest::newRow("400, then the fallback form is accepted")
        << QByteArray(R"([{"status": 400}])") << QStringList{array, data} << true << QString();
    QTest::newRow("422, then the fallback form is accepted")
        << QByteArray(R"([{"status": 422}])") << QStringList{array, data} << true << QString();
    // When both forms fail, the one error entry carries both reasons, in the order they were
    // tried.
    QTest::newRow("400 twice")
        << QByteArray(R"([{"status": 400}, {"status": 404}])") << QStringList{array, data} << false
        << QStringLiteral("Chunk 1-3 failed: Primary: 400 Client Error: Bad Request for url: {url}; "
                          "Fallback: 404 Client Error: Not Found for url: {url}");
    QTest::newRow("400, then the fallback's answer is lost")
        << QByteArray(R"([{"status": 400}, {"drop": true}])") << QStringList{array, data} << false
        << QStringLiteral("Chunk 1-3 failed: Primary: 400 Client Error: Bad Request for url: {url}; "
                          "Fallback: Connection error");
    // In this table only 400 and 422 lead to the second form. A server error, an unreadable answer
    // or a lost connection leaves a single request.
    QTest::newRow("500: no fallback")
        << QByteArray(R"([{"status": 500}])") << QStringList{array} << false
        << QStringLiteral("Chunk 1-3 failed: 500 Server Error: Internal Server Error for url: {url}");
    QTest::newRow("answer not JSON: no fallback")
        << QByteArray(R"([{"invalid_json": true}])") << QStringList{array} << false
        << QStringLiteral("Chunk 1-3 failed: The answer from {url} is not JSON");
    QTest::newRow("connection dropped: no fallback")
        << QByteArray(R"([{"drop": true}])") << QStringList{array} << false
        << QStringLiteral("Chunk 1-3 failed: Connection error");
}

void PurchaseOperationsTest::failedRequests() {
    QFETCH(QByteArray, faults);
    QFETCH(QStringList, bodies);
    QFETCH(bool, accepted);
    QFETCH(QString, error);
    const qint64 document_id = create_document();
    // The fault is copied by value because the path is added to it before it is registered. The
    // order of registration has to match the order of the requests.
    for (Json fault : parsed(faults)) {
        fault["path"] = OPERATIONS_PATH;
        m_service->add_fault(fault);
    }

    const AddOperationsResult result = add_purchase_operations(m_client->api, rows_with_ids(3), document_id);

    const Json journal = m_service->journal(QString::fromLatin1(OPERATIONS_PATH));
    // The count is compared before the loop, which would otherwise index past the end of a shorter
    // journal.
    QCOMPARE(qsizetype(journal.size()), bodies.size());
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        QVERIFY2(shown(journal[static_cast<size_t>(i)]["body_text"]).startsWith(bodies[i]),
                 qPrintable(shown(journal[static_cast<size_t>(i)]["body_text"])));
    }
    // Rows count as included in the operations even if their batch then fails; rows_successful is
    // what separates the two outcomes.
    QCOMPARE(result.rows_in_ops, row_range(0, 3));
    if (accepted) {
        QCOMPARE(result.add_errors, QStringList());
        QCOMPARE(result.total_added, qint64(3));
        QCOMPARE(result.rows_successful, row_range(0, 3));
        QCOMPARE(operations_in(document_id), qsizetype(3));
    } else {
        QCOMPARE(result.add_errors.size(), qsizetype(1));
        // replace() changes the string in place, so it works on a copy of the fetched text.
        const QString expected = QString(error).replace(QStringLiteral("{url}"), url(OPERATIONS_PATH));
        // Only the start is compared, which leaves room for further detail after the connection
        // error.
        QVERIFY2(result.add_errors[0].startsWith(expected), qPrintable(result.add_errors[0]));
        QCOMPARE(result.total_added, qint64(0));
        QCOMPARE(result.rows_successful, QList<int>());
        // The service stored nothing, so the empty success list agrees with the document itself.
        QCOMPARE(operations_in(document_id), qsizetype(0));
    }
}

void PurchaseOperationsTest::answerLostAfterTheWorkIsNotSentAgain() {
    const qint64 document_id = create_document();
    // With run_handler the service stores the operations and then drops the connection, so the
    // client sees a failure although the work is done.
    m_service->add_fault({{"path", OPERATIONS_PATH}, {"drop", true}, {"run_handler", true}});
    ProgressLog progress;

    const AddOperationsResult result =
        add_purchase_operations(m_client->api, rows_with_ids(260), document_id, progress.callback());

    // 260 rows make batches of 249 and 11, so two requests mean that the lost one was not
    // repeated.
    QCOMPARE(m_service->journal(QString::fromLatin1(OPERATIONS_PATH)).size(), size_t(2));
    QCOMPARE(operations_in(document_id), qsizetype(260)); // once each, nothing twice
    // the document's amount shows the first batch arrived: it counts as accepted
    QCOMPARE(result.add_errors, QStringList());
    QCOMPARE(result.total_added, qint64(260));
    QCOMPARE(result.rows_successful, row_range(0, 260));
    // No row is left with an unknown outcome, because the check in the document settled the first
    // batch.
    QCOMPARE(result.rows_unsettled, QList<int>());
    // The third report is the extra step: while the document is checked the batch count stays at
    // 0. Only after the check do the 249 rows appear as added, and the second batch goes on as
    // usual.
    QCOMPARE(progress.reports,
             (QStringList{
                 QStringLiteral("0/2 Добавление операций: подготовка пакетов... 0/260"),
                 QStringLiteral("0/2 Добавление операций: пакет 1/2 \u2014 0/260"),
                 QStringLiteral("0/2 Добавление операций: проверка пакета 1/2 в документе..."),
                 QStringLiteral("1/2 Добавление операций: пакет 1/2 \u2014 249/260"),
                 QStringLiteral("1/2 Добавление операций: пакет 2/2 \u2014 249/260"),
                 QStringLiteral("2/2 Добавление операций: пакет 2/2 \u2014 260/260"),
                 QStringLiteral("2/2 Добавление операций завершено \u2014 260/260"),
             }));
}

void PurchaseOperationsTest::answers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("error");
    // An accepted case always expects an empty error, and a refused one always a count of 0, so
    // the two helpers keep the table to the values that vary.
    const auto accepted = [](const char* name, const char* answer, qint64 count) {
        QTest::newRow(name) << QByteArray(answer) << true << count << QString();
    };
    const auto refused = [](const char* name, const char* answer, const char* text) {
        QTest::newRow(name) << QByteArray(answer) << false << qint64(0) << QString::fromUtf8(text);
    };
    // Zeros under each key are taken as a real count of 0. They do not lead to the batch size,
    // unlike a null or missing count further down.
    accepted("all counts 0", R"({"ok": true, "result": {"row_affected": 0, "affected": 0, "count": 0}})", 0);
    accepted("row_affected", R"({"ok": true, "result": {"row_affected": 5, "affected": 7, "count": 9}})", 5);
    // The keys are tried in the order row_affected, affected, count. A 0 is passed over while a
    // later key has a number, and a number given as text is read: "7" counts as 7.
    accepted("affected after a 0",
             R"({"ok": true, "result": {"row_affected": 0, "affected": "7", "count": 9}})", 7);
    accepted("count after empty ones",
             R"({"ok": true, "result": {"row_affected": "", "affected": null, "count": 4}})", 4);
    // With no readable count the whole batch is taken as added, which is 249 here.
    accepted("count null: the batch size", R"({"ok": true, "result": {"count": null}})", 249);
    accepted("no count member: the batch size", R"({"ok": true, "result": {}})", 249);
    accepted("count not an integer: the batch size", R"({"ok": true, "result": {"count": "many"}})", 249);
    accepted("result a number", R"({"ok": true, "result": 12})", 12);
    // A fractional count is cut, not rounded: 12.7 gives 12.
    accepted("result a fractional number", R"({"ok": true, "result": 12.7})", 12);
    // For an array the number of elements is the count, whatever they contain.
    accepted("result an array", R"({"ok": true, "result": [1, 2, 3]})", 3);
    accepted("result text: the batch size", R"({"ok": true, "result": "done"})", 249);
    accepted("no result: the batch size", R"({"ok": true})", 249);
    accepted("answer an array", R"([{"id": 1}, {"id": 2}])", 2);
    // A missing "ok" does not refuse the answer, whereas an explicit null below does.
    accepted("ok missing", R"({"result": {"affected": 8}})", 8);
    accepted("ok missing, nothing else", R"({})", 249);
    const char* unexpected = "Chunk 1-249: Unexpected response while adding operations.";
    // The server's own words are looked for in "error", then "message", then inside the result.
    // With both present, "error" wins, and an empty one is passed over.
    refused("ok false with error", R"({"ok": false, "error": "Документ закрыт", "message": "m"})",
            "Chunk 1-249: Unexpected response while adding operations. Server: Документ закрыт");
    refused("ok false with message", R"({"ok": false, "error": "", "message": "Нет товара"})",
            "Chunk 1-249: Unexpected response while adding operations. Server: Нет товара");
    refused("ok false, word inside result", R"({"ok": false, "result": {"message": "inner"}})",
            "Chunk 1-249: Unexpected response while adding operations. Server: inner");
    refused("ok false without a word", R"({"ok": false, "result": 5})", unexpected);
    refused("ok null", R"({"ok": null, "result": 5})", unexpected);
    refused("answer a text", R"("fine")", unexpected);
    refused("answer a number", R"(249)", unexpected);
}

void PurchaseOperationsTest::answers() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, accepted);
    QFETCH(qint64, count);
    QFETCH(QString, error);
    answer_next(*m_service, OPERATIONS_PATH, parsed(answer));

    // 249 rows fill exactly one batch, so the single scripted answer covers the whole call and the
    // batch size is known.
    const AddOperationsResult result = add_purchase_operations(m_client->api, rows_with_ids(249), 41);

    QCOMPARE(m_service->journal(QString::fromLatin1(OPERATIONS_PATH)).size(), size_t(1)); // no fallback
    // The total follows the count the server reports and may differ from the rows sent: with a
    // count of 5, all 249 rows are still listed as successful.
    QCOMPARE(result.total_added, count);
    QCOMPARE(result.rows_successful, accepted ? row_range(0, 249) : QList<int>());
    QCOMPARE(result.add_errors, accepted ? QStringList() : QStringList{error});
}

void PurchaseOperationsTest::aFailedBatchDoesNotStopTheNext() {
    const qint64 document_id = create_document();
    // "after": 1 lets the first request through, so the fault meets the second of the three
    // batches.
    m_service->add_fault(
        {{"path", OPERATIONS_PATH}, {"after", 1}, {"body", {{"ok", false}, {"error", "x"}}}});
    ProgressLog progress;

    const AddOperationsResult result =
        add_purchase_operations(m_client->api, rows_with_ids(600), document_id, progress.callback());

    // The error text numbers rows from 1: 250-498 are rows 249 to 497 of the grid.
    QCOMPARE(
        result.add_errors,
        QStringList{QStringLiteral("Chunk 250-498: Unexpected response while adding operations. Server: x")});
    // 600 rows make batches of 249, 249 and 102, and losing the middle one leaves 249 + 102 = 351.
    QCOMPARE(result.total_added, qint64(351));
    QCOMPARE(result.rows_in_ops, row_range(0, 600));
    QCOMPARE(result.rows_successful, row_range(0, 249) + row_range(498, 102));
    QCOMPARE(operations_in(document_id), qsizetype(351));
    // The refused batch has no report of its own after sending. The finished count moves from 1 to
    // 2 with the start of the third batch, while the row count stays at 249.
    QCOMPARE(progress.reports, (QStringList{
                                   QStringLiteral("0/3 Добавление операций: подготовка пакетов... 0/600"),
                                   QStringLiteral("0/3 Добавление операций: пакет 1/3 \u2014 0/600"),
                                   QStringLiteral("1/3 Добавление операций: пакет 1/3 \u2014 249/600"),
                                   QStringLiteral("1/3 Добавление операций: пакет 2/3 \u2014 249/600"),
                                   QStringLiteral("2/3 Добавление операций: пакет 3/3 \u2014 249/600"),
                                   QStringLiteral("3/3 Добавление операций: пакет 3/3 \u2014 351/600"),
                                   QStringLiteral("3/3 Добавление операций завершено \u2014 351/600"),
                               }));
}

void PurchaseOperationsTest::everyFailedBatchHasItsEntry() {
    // The fault is repeated for seven requests, one per batch, so no batch gets through.
    m_service->add_fault({{"path", OPERATIONS_PATH}, {"count", 7}, {"status", 500}});

    // 7 * 249 - 10 is 1733 rows, which leaves 239 for the last batch, so the final range must end
    // at the real row count.
    const AddOperationsResult result =
        add_purchase_operations(m_client->api, rows_with_ids(7 * 249 - 10), 41);

    QStringList chunks;
    for (const QString& entry : result.add_errors) {
        // Keeps the part before " failed: ", since the reason is the same kind of text for each
        // batch and is checked elsewhere.
        chunks.append(entry.section(QStringLiteral(" failed: "), 0, 0));
    }
    QCOMPARE(chunks, (QStringList{QStringLiteral("Chunk 1-249"), QStringLiteral("Chunk 250-498"),
                                  QStringLiteral("Chunk 499-747"), QStringLiteral("Chunk 748-996"),
                                  QStringLiteral("Chunk 997-1245"), QStringLiteral("Chunk 1246-1494"),
                                  QStringLiteral("Chunk 1495-1733")}));
    QCOMPARE(result.total_added, qint64(0));
    // Seven requests for seven batches: a 500 is neither sent again nor followed by the fallback
    // form.
    QCOMPARE(m_service->journal(QString::fromLatin1(OPERATIONS_PATH)).size(), size_t(7));
}

TALDOR_REGISTER_TEST(PurchaseOperationsTest);
#include "purchase_operations_test.moc"
