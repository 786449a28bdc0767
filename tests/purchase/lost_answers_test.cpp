/*
 * Sends purchase rows in batches to a local demo service while scripted faults separate the work
 * from its answer, then compares the returned result with the request journal and the operations
 * really stored. The judgement itself is first tested on plain amounts, then the reading of the
 * amount, then whole runs with one or several lost batches. Each run works on a freshly created
 * document. The service is shared and reset before each test, and has to fall idle after it,
 * because a timed-out request may still be at work.
 */
#include "kolvex_local/kolvex_client.h"
#include "purchase/document_amount.h"
#include "purchase/purchase_document.h"
#include "purchase/purchase_operations.h"
#include "purchase_core_fixture.h"
#include "support/test_registry.h"

#include <QSet>
#include <QTest>

using namespace taldor;
using namespace taldor::testing;
using Json = nlohmann::json;

// The macro must stand at global scope, outside any namespace, and lets these types travel as test
// data columns.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(taldor::BatchFate)

namespace {

// Used both to script faults and to filter the journal, so the two cannot drift apart.
constexpr const char* DOCUMENTS_PATH = "/v1/DocPurchase/Get";

// What became of the batch whose answer was lost.
enum class Lost { Added, NotThere, Unsettled };

} // namespace

// The enum must be declared before this line and the macro cannot stand in a namespace, which is
// why the unnamed namespace is closed first.
Q_DECLARE_METATYPE(Lost)

// Operations batches whose answer is lost: the document's amount tells whether the service
// carried them out, before anything more is sent. Against kolvex-local's demo shop.
class LostAnswersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void judgingALostBatch_data();
    void judgingALostBatch();
    void theAmountComesFromTheDocumentList();
    void lostAnswers_data();
    void lostAnswers();
    void severalLostBatchesAreToldApart_data();
    void severalLostBatchesAreToldApart();

private:
    qint64 create_document();
    // `count` rows of distinct demo items, quantity 2, cost `cost` and price 15.
    std::vector<OperationRow> rows_of_items(int count, double cost) const;
    Json operations_in(qint64 document_id) const;
    // Waits until every request the service received has been answered (or dropped), so that
    // no late work reaches the next test's data.
    void wait_until_service_idle() const;

    std::unique_ptr<KolvexLocal> m_service;
    // Read once at the start, in the order of the demo shop's list; rows_of_items() takes its IDs
    // from here.
    std::vector<qint64> m_item_ids;
};

void LostAnswersTest::initTestCase() {
    m_service = start_demo_service();
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
    const Json state = m_service->state();
    for (const Json& item : state["items"]) {
        m_item_ids.push_back(item["id"].get<qint64>());
    }
    // lostAnswers() sends 260 rows and recognises duplicates by item ID. With fewer items the IDs
    // would repeat and rows sent once would look like duplicates.
    QVERIFY2(m_item_ids.size() >= 260, qPrintable(QString::number(m_item_ids.size())));
}

void LostAnswersTest::init() {
    m_service->reset();
}

void LostAnswersTest::cleanup() {
    wait_until_service_idle();
}

void LostAnswersTest::wait_until_service_idle() const {
    // Polls while the event loop keeps running. The limit is well above the longest scripted delay
    // of 5 seconds, so late work has time to finish.
    QTRY_VERIFY_WITH_TIMEOUT(all_requests_answered(*m_service), 20000);
}

qint64 LostAnswersTest::create_document() {
    ServiceClient client(*m_service);
    PurchaseDocumentHeader header;
    header.stock_id = 1;
    const NewDocumentId read =
        read_new_document_id(client.api.post_json("/v1/DocPurchase/Add", purchase_document_body(header)));
    // Removes the creation request, so that the tests see only what came after it. If the answer
    // held no ID, -1 is returned.
    m_service->clear_journal();
    return read.id.value_or(-1);
}

std::vector<OperationRow> LostAnswersTest::rows_of_items(int count, double cost) const {
    std::vector<OperationRow> rows;
    for (int row = 0; row < count; ++row) {
        // The modulo lets a caller ask for more rows than there are items. The IDs are then no
        // longer distinct, so such a test may count operations but not compare item IDs.
        const qint64 id = m_item_ids[static_cast<size_t>(row) % m_item_ids.size()];
        rows.push_back({row, QString::number(id), 2.0, cost, 15.0});
    }
    return rows;
}

Json LostAnswersTest::operations_in(qint64 document_id) const {
    return purchase_operations_of(*m_service, document_id);
}

// The fate follows from how far the amount moved: by the sum, not at all, or otherwise. 5229 is
// what 249 rows of quantity 2 at cost 10.5 come to.
void LostAnswersTest::judgingALostBatch_data() {
    QTest::addColumn<std::optional<double>>("before");
    QTest::addColumn<std::optional<double>>("after");
    QTest::addColumn<double>("sum");
    QTest::addColumn<BatchFate>("fate");
    const std::optional<double> none;
    QTest::newRow("grew by the sum") << std::optional(100.0) << std::optional(5329.0) << 5229.0
                                     << BatchFate::InDocument;
    // Three operations of 3.333 make 9.999, but rounded singly they add up to 9.99. The gap of
    // 0.009 must still count as a match.
    QTest::newRow("grew by the sum, each operation rounded to the cent")
        << std::optional(100.0) << std::optional(100.0 + 3 * 3.33) << 3 * 3.333 << BatchFate::InDocument;
    QTest::newRow("unchanged") << std::optional(100.0) << std::optional(100.0) << 5229.0
                               << BatchFate::NotThere;
    QTest::newRow("changed by something else")
        << std::optional(100.0) << std::optional(200.0) << 5229.0 << BatchFate::Unknown;
    // With a sum of 0 the amount stays the same whether the batch was carried out or not, so
    // nothing can be concluded.
    QTest::newRow("zero sum") << std::optional(100.0) << std::optional(100.0) << 0.0 << BatchFate::Unknown;
    // The growth matches the sum exactly, yet 0.03 over three operations is no more than rounding
    // may account for, so it proves nothing.
    QTest::newRow("sum within the rounding")
        << std::optional(0.0) << std::optional(0.03) << 0.03 << BatchFate::Unknown;
    QTest::newRow("no amount before") << none << std::optional(100.0) << 100.0 << BatchFate::Unknown;
    QTest::newRow("no amount after") << std::optional(0.0) << none << 100.0 << BatchFate::Unknown;
}

void LostAnswersTest::judgingALostBatch() {
    QFETCH(std::optional<double>, before);
    QFETCH(std::optional<double>, after);
    QFETCH(double, sum);
    QFETCH(BatchFate, fate);
    // The 3 is the number of operations, which decides how much rounding is allowed for. It is the
    // same for all rows, whatever their sum.
    QCOMPARE(judge_lost_batch(before, after, sum, 3), fate);
}

void LostAnswersTest::theAmountComesFromTheDocumentList() {
    const qint64 document_id = create_document();
    ServiceClient client(*m_service);
    // A new document has the amount 0.0, which is different from having none: judge_lost_batch()
    // needs a real number as its starting point.
    QCOMPARE(read_document_amount(client.api, document_id), std::optional(0.0));
    const AddOperationsResult added =
        add_purchase_operations(client.api, rows_of_items(3, 10.5), document_id);
    QCOMPARE(added.total_added, qint64(3));
    // 3 rows of quantity 2 at cost 10.5 make 63. The price of 15 would make 90, so the amount is
    // built from costs.
    QCOMPARE(read_document_amount(client.api, document_id), std::optional(63.0));
    QCOMPARE(read_document_amount(client.api, 999999), std::optional<double>());
    // a service that keeps failing gives no amount, and no error
    m_service->add_fault({{"path", DOCUMENTS_PATH}, {"count", 10}, {"status", 500}});
    QCOMPARE(read_document_amount(client.api, document_id), std::optional<double>());
    const Json reads = m_service->journal(QString::fromLatin1(DOCUMENTS_PATH));
    QVERIFY(reads.back()["body"] == Json({{"ids", Json::array({document_id})}, {"limit", 1}}));
}

// The 260 rows sent by the test go out as 249 and 11. The operations faults here strike the first
// batch, and the second is answered normally.
void LostAnswersTest::lostAnswers_data() {
    QTest::addColumn<Json>("faults");
    QTest::addColumn<double>("cost");
    QTest::addColumn<double>("timeout"); // the client's; 0: the default
    QTest::addColumn<Lost>("lost");
    // "run_handler" makes the service do the work although the connection is dropped. Without it
    // the same drop leaves the document untouched, as in the second row.
    const Json drop_after_work = {{"path", OPERATIONS_PATH}, {"drop", true}, {"run_handler", true}};
    QTest::newRow("dropped after the work") << Json::array({drop_after_work}) << 10.5 << 0.0 << Lost::Added;
    QTest::newRow("dropped before the work")
        << Json::array({{{"path", OPERATIONS_PATH}, {"drop", true}}}) << 10.5 << 0.0 << Lost::NotThere;
    QTest::newRow("500 after the work")
        << Json::array({{{"path", OPERATIONS_PATH}, {"status", 500}, {"run_handler", true}}}) << 10.5 << 0.0
        << Lost::Added;
    QTest::newRow("5xx without the work")
        << Json::array({{{"path", OPERATIONS_PATH}, {"status", 502}}}) << 10.5 << 0.0 << Lost::NotThere;
    QTest::newRow("body not JSON after the work")
        << Json::array({{{"path", OPERATIONS_PATH}, {"invalid_json", true}, {"run_handler", true}}}) << 10.5
        << 0.0 << Lost::Added;
    // The work is done at once and only the answer waits for 3 seconds, longer than the client's
    // time-out, so the amount has already grown when it is read.
    QTest::newRow("answer later than the time-out, work done")
        << Json::array({{{"path", OPERATIONS_PATH}, {"answer_delay_ms", 3000}}}) << 10.5 << 1.0
        << Lost::Added;
    // Here the work itself waits. When the client gives up, the amount is unchanged although the
    // batch is still going to be added, so reporting it as not there would invite sending it
    // twice.
    QTest::newRow("work later than the time-out")
        << Json::array({{{"path", OPERATIONS_PATH}, {"delay_ms", 5000}}}) << 10.5 << 1.0 << Lost::Unsettled;
    QTest::newRow("zero sum, dropped after the work")
        << Json::array({drop_after_work}) << 0.0 << 0.0 << Lost::Unsettled;
    // "after" 1 spares the reading taken before the first batch. The readings after the loss fail,
    // so there is a starting amount but nothing to compare it with.
    QTest::newRow("amount unreadable after the loss")
        << Json::array(
               {drop_after_work, {{"path", DOCUMENTS_PATH}, {"after", 1}, {"count", 10}, {"status", 500}}})
        << 10.5 << 0.0 << Lost::Unsettled;
}

void LostAnswersTest::lostAnswers() {
    QFETCH(Json, faults);
    QFETCH(double, cost);
    QFETCH(double, timeout);
    QFETCH(Lost, lost);
    const qint64 document_id = create_document();
    for (const Json& fault : faults) {
        m_service->add_fault(fault);
    }
    FakeTime time;
    ApiClient api(m_service->base_url(), timeout > 0.0 ? QVariant(timeout) : QVariant(), time.timing());

    const AddOperationsResult result = add_purchase_operations(api, rows_of_items(260, cost), document_id);

    // each batch went once; the document was read before the first and between the two
    const QStringList paths = journal_paths(*m_service);
    // Two batches, two requests: a lost batch is not sent again, because it may have been carried
    // out already and would then be in the document twice.
    QCOMPARE(paths.count(QString::fromLatin1(OPERATIONS_PATH)), 2);
    const qsizetype first_batch = paths.indexOf(QString::fromLatin1(OPERATIONS_PATH));
    const qsizetype second_batch = paths.lastIndexOf(QString::fromLatin1(OPERATIONS_PATH));
    QVERIFY(paths.indexOf(QString::fromLatin1(DOCUMENTS_PATH)) < first_batch);
    QVERIFY(paths.indexOf(QString::fromLatin1(DOCUMENTS_PATH), first_batch) < second_batch);

    QCOMPARE(result.rows_in_ops, row_range(0, 260));
    if (lost == Lost::Added) {
        QCOMPARE(result.add_errors, QStringList());
        QCOMPARE(result.total_added, qint64(260));
        QCOMPARE(result.rows_successful, row_range(0, 260));
        QCOMPARE(result.rows_unsettled, QList<int>());
    } else {
        QCOMPARE(result.add_errors.size(), qsizetype(1));
        // The error counts rows from 1 and includes both ends, while row_range() takes a start
        // counted from 0 and a length. Chunk 1-249 is therefore row_range(0, 249), and the second
        // batch is row_range(249, 11).
        QVERIFY2(result.add_errors[0].startsWith(QStringLiteral("Chunk 1-249 failed: ")),
                 qPrintable(result.add_errors[0]));
        QCOMPARE(result.total_added, qint64(11));
        QCOMPARE(result.rows_successful, row_range(249, 11));
        // Only an undecided batch is listed as unsettled. Rows known to be missing appear in the
        // error alone.
        QCOMPARE(result.rows_unsettled, lost == Lost::Unsettled ? row_range(0, 249) : QList<int>());
    }

    // once the service is done, every row is in the document exactly once, or reported as
    // not added (and so still in the caller's table)
    wait_until_service_idle();
    // Must come after the wait: in the delayed-work case the 249 late operations would otherwise
    // not be in the document yet.
    const Json operations = operations_in(document_id);
    QSet<qint64> items;
    for (const Json& operation : operations) {
        items.insert(operation["item_id"].get<qint64>());
    }
    // The 260 rows have different items, so an item that occurs twice means a row that was added
    // twice.
    QCOMPARE(qsizetype(items.size()), qsizetype(operations.size()));
    // The unsettled cases end with all 260 as well: their work was done, but the client could not
    // tell. Only a batch that was not there leaves the 11 of the second one.
    QCOMPARE(operations.size(), size_t(lost == Lost::NotThere ? 11 : 260));
}

// 600 rows make batches of 249, 249 and 102, labelled 1-249, 250-498 and 499-600. `added` sums the
// batches that reached the document, for example 249 + 102 = 351 when the middle one is missing.
void LostAnswersTest::severalLostBatchesAreToldApart_data() {
    QTest::addColumn<Json>("faults"); // for the three batches, in order (null: none)
    QTest::addColumn<qint64>("added");
    QTest::addColumn<QStringList>("failed_chunks");
    const Json done_then_dropped = {{"drop", true}, {"run_handler", true}};
    const Json refused_500 = {{"status", 500}};
    QTest::newRow("lost and added, lost and not added, answered")
        << Json::array({done_then_dropped, refused_500, nullptr}) << qint64(249 + 102)
        << QStringList{QStringLiteral("Chunk 250-498")};
    QTest::newRow("answered, lost and added, lost and not added")
        << Json::array({nullptr, done_then_dropped, refused_500}) << qint64(249 + 249)
        << QStringList{QStringLiteral("Chunk 499-600")};
    QTest::newRow("every answer lost, all added")
        << Json::array({done_then_dropped, done_then_dropped, done_then_dropped}) << qint64(600)
        << QStringList();
}

void LostAnswersTest::severalLostBatchesAreToldApart() {
    QFETCH(Json, faults);
    QFETCH(qint64, added);
    QFETCH(QStringList, failed_chunks);
    const qint64 document_id = create_document();
    // One fault per batch; a batch without a fault is answered by a fault that does nothing.
    for (const Json& fault : faults) {
        // Faults are used up one per request in the order they were added. Leaving out a null
        // would move the following fault to an earlier batch.
        Json scripted = fault.is_null() ? Json{{"delay_ms", 0}} : fault;
        scripted["path"] = OPERATIONS_PATH;
        m_service->add_fault(scripted);
    }
    ServiceClient client(*m_service);

    const AddOperationsResult result =
        add_purchase_operations(client.api, rows_of_items(600, 10.5), document_id);

    QStringList chunks;
    for (const QString& entry : result.add_errors) {
        // Keeps only the chunk label; the text after " failed: " depends on the kind of failure.
        chunks.append(entry.section(QStringLiteral(" failed: "), 0, 0));
    }
    QCOMPARE(chunks, failed_chunks);
    QCOMPARE(result.total_added, added);
    // Each loss must be settled on its own, which needs a fresh amount between batches: otherwise
    // the growth from one could be credited to the next.
    QCOMPARE(result.rows_unsettled, QList<int>());
    QCOMPARE(qint64(operations_in(document_id).size()), added);
    QCOMPARE(qint64(result.rows_successful.size()), added);
    // Three batches, three requests, even where every answer was lost.
    QCOMPARE(m_service->journal(QString::fromLatin1(OPERATIONS_PATH)).size(), size_t(3));
}

TALDOR_REGISTER_TEST(LostAnswersTest);
#include "lost_answers_test.moc"
