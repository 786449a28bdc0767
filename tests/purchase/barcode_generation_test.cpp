/*
 * Runs generate_barcodes against a local demo service and checks which rows get a code, which fail
 * and with what text. The service is started once and reset before each test. A test queues faults
 * for the batch request or for single steps inside it, calls generate() with row numbers, and then
 * compares the outcome with the requests recorded in the service's journal. Together the tests fix
 * the chunk size, the single retry of failed steps and the handling of answers with an unexpected
 * shape.
 */
#include "purchase/barcode_generation.h"
#include "purchase_core_fixture.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>
#include <set>

using namespace taldor;
using namespace taldor::testing;
using Json = nlohmann::json;

namespace {

// The address of the HTTP request itself; a fault on this path hits a whole batch.
constexpr const char* BATCH_PATH = "/v1/batch";
// The address of one step inside a batch; a fault on this path spoils that step's answer only. In
// the request body the step is named without the leading "/v1/".
constexpr const char* STEP_PATH = "/v1/Barcode/GenerateEan13";

using RowTexts = std::vector<std::pair<int, QString>>;

// Consecutive row numbers: rows_from(50, 2) gives 50 and 51, and a count of 0 gives an empty list.
std::vector<int> rows_from(int first, int count) {
    std::vector<int> rows;
    for (int row = first; row < first + count; ++row) {
        rows.push_back(row);
    }
    return rows;
}

// "row: text" per entry, for comparing.
QStringList described(const RowTexts& entries) {
    QStringList lines;
    for (const auto& [row, text] : entries) {
        lines.append(QStringLiteral("%1: %2").arg(row).arg(text));
    }
    return lines;
}

// Keeps the order of the entries on purpose: tests compare it to see that rows from a retry come
// after those of the first attempt.
QList<int> rows_of(const RowTexts& entries) {
    QList<int> rows;
    for (const auto& entry : entries) {
        rows.append(entry.first);
    }
    return rows;
}

// Adds faults for the generator step, in order; each applies to one step answer.
void script_steps(const KolvexLocal& service, const QByteArray& faults) {
    // Each fault is taken by value because the path is added to it before it is queued.
    for (Json fault : parsed(faults)) {
        fault["path"] = STEP_PATH;
        service.add_fault(fault);
    }
}

// The step keys of every batch request sent, one list per request.
QList<QStringList> batch_keys(const KolvexLocal& service) {
    QList<QStringList> batches;
    // The journal has an entry for every request that arrived, so requests repeated after an error
    // count here too.
    for (const Json& entry : service.journal(QString::fromLatin1(BATCH_PATH))) {
        QStringList keys;
        for (const Json& step : entry["body"]["requests"]) {
            keys.append(shown(step["key"]));
        }
        batches.append(keys);
    }
    return batches;
}

// The key each row's step is expected to carry, for example "r7" for row 7.
QStringList row_keys(const std::vector<int>& rows) {
    QStringList keys;
    for (const int row : rows) {
        keys.append(QStringLiteral("r%1").arg(row));
    }
    return keys;
}

} // namespace

// Slots ending in _data fill the table for the test of the same name; that test then runs once per
// row.
class BarcodeGenerationTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before all tests and init() before each test and each
    // table row.
    void initTestCase();
    void init();

    void rowsGoInBatchesOfFifty();
    void failedStepsAreRetriedOnce_data();
    void failedStepsAreRetriedOnce();
    void answerForAStepNotSent_data();
    void answerForAStepNotSent();
    void failedRequestFailsOnlyItsChunk_data();
    void failedRequestFailsOnlyItsChunk();
    void unusableAnswerFailsThePendingRows_data();
    void unusableAnswerFailsThePendingRows();
    void stepAnswersUnderResponses();
    void malformedStepAnswerKeepsTheOtherCodes_data();
    void malformedStepAnswerKeepsTheOtherCodes();

private:
    // Every call builds a new client, so nothing kept in a client passes from one run to the next.
    BarcodeGenerationOutcome generate(const std::vector<int>& rows) {
        ServiceClient client(*m_service);
        return generate_barcodes(client.api, rows);
    }

    // Shared by all tests of the class, which is why init() has to reset it.
    std::unique_ptr<KolvexLocal> m_service;
};

void BarcodeGenerationTest::initTestCase() {
    m_service = start_demo_service();
    // A failed check here makes Qt Test skip the remaining tests instead of letting each one run
    // into a service that is not there.
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
}

void BarcodeGenerationTest::init() {
    // Tests count journal entries from the first one and place faults by position, so requests or
    // faults of a preceding test would shift both.
    m_service->reset();
}

void BarcodeGenerationTest::rowsGoInBatchesOfFifty() {
    // 120 rows: 0 to 118 and then 200. They must go out as 50, 50 and 20, and the jump to 200
    // shows that chunks are cut by position in the list, not by row number.
    std::vector<int> rows = rows_from(0, 119);
    rows.push_back(200);

    const BarcodeGenerationOutcome outcome = generate(rows);

    const QList<QStringList> batches = batch_keys(*m_service);
    QCOMPARE(batches.size(), qsizetype(3));
    QCOMPARE(batches[0], row_keys(rows_from(0, 50)));
    QCOMPARE(batches[1], row_keys(rows_from(50, 50)));
    QCOMPARE(batches[2], row_keys(std::vector<int>(rows.begin() + 100, rows.end())));
    const Json first = m_service->journal(QString::fromLatin1(BATCH_PATH))[0];
    // Compares the raw text instead of the parsed body, so the order of the members and the
    // absence of spaces are fixed as well.
    QVERIFY2(shown(first["body_text"])
                 .startsWith(QStringLiteral(R"({"stop_on_error":false,"requests":[)"
                                            R"({"key":"r0","path":"Barcode/GenerateEan13","payload":{}},)"
                                            R"({"key":"r1",)")),
             qPrintable(shown(first["body_text"])));

    QCOMPARE(described(outcome.failed), QStringList());
    // Without failures the codes come back in the order in which the rows were passed in, across
    // all three chunks.
    QCOMPARE(rows_of(outcome.generated), QList<int>(rows.begin(), rows.end()));
    std::set<QString> distinct;
    for (const auto& [row, barcode] : outcome.generated) {
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{13}$")).match(barcode).hasMatch(),
                 qPrintable(barcode));
        distinct.insert(barcode);
    }
    // The set drops repeats, so equal sizes mean that no two of the 120 rows share a code.
    QCOMPARE(distinct.size(), rows.size());
}

// Varies how the step of row 1 fails. If the retry passes, row 1 ends up last among the generated
// rows, giving 0, 2, 1; if it fails as well, the row is reported with the fixed retry text.
void BarcodeGenerationTest::failedStepsAreRetriedOnce_data() {
    QTest::addColumn<QByteArray>("faults"); // for the step of row 1 (the first step passes)
    QTest::addColumn<bool>("twice");        // the retry of row 1 fails the same way
    QTest::addColumn<QList<int>>("generated");
    QTest::addColumn<QStringList>("failed");
    const QStringList after_retry{QStringLiteral("1: Failed after retry")};
    QTest::newRow("status 500 once") << QByteArray(R"({"status": 500})") << false << QList<int>{0, 2, 1}
                                     << QStringList();
    QTest::newRow("status 500 twice")
        << QByteArray(R"({"status": 500})") << true << QList<int>{0, 2} << after_retry;
    // A good status is not enough: without a value in the result the step counts as failed and is
    // retried.
    QTest::newRow("status 200 without a value")
        << QByteArray(
               R"({"step_answer": {"key": "r1", "status": 200, "response": {"ok": true, "result": {}}}})")
        << false << QList<int>{0, 2, 1} << QStringList();
    // The mirrored case: the status is 200 and a value is present, but "ok" is false, so the value
    // must not be used.
    QTest::newRow("ok false with a value twice") << QByteArray(R"({"step_answer": {"key": "r1", "status": 200,
                         "response": {"ok": false, "result": {"value": "2999999999999"}}}})")
                                                 << true << QList<int>{0, 2} << after_retry;
    QTest::newRow("status 0 with a value") << QByteArray(R"({"step_answer": {"key": "r1", "status": 0,
                         "response": {"ok": true, "result": {"value": "2999999999999"}}}})")
                                           << false << QList<int>{0, 2, 1} << QStringList();
    // A status given as text is read as a number, and 300 already counts as a failure.
    QTest::newRow("status 300 as text with a value twice")
        << QByteArray(R"({"step_answer": {"key": "r1", "status": "300",
                         "response": {"ok": true, "result": {"value": "2999999999999"}}}})")
        << true << QList<int>{0, 2} << after_retry;
}

void BarcodeGenerationTest::failedStepsAreRetriedOnce() {
    QFETCH(QByteArray, faults);
    QFETCH(bool, twice);
    QFETCH(QList<int>, generated);
    QFETCH(QStringList, failed);
    // Row 0's step passes; the fault hits row 1's, and with `twice` again the retry of row 1
    // (after row 2's step has passed).
    Json fault = parsed(faults);
    fault["path"] = STEP_PATH;
    fault["after"] = 1;
    m_service->add_fault(fault);
    if (twice) {
        m_service->add_fault(fault);
    }

    const BarcodeGenerationOutcome outcome = generate({0, 1, 2});

    // Two requests in every case: the retry carries only row 1, and a second failure does not lead
    // to a third attempt.
    QCOMPARE(batch_keys(*m_service), (QList<QStringList>{row_keys({0, 1, 2}), row_keys({1})}));
    QCOMPARE(rows_of(outcome.generated), generated);
    QCOMPARE(described(outcome.failed), failed);
    for (const auto& [row, barcode] : outcome.generated) {
        // The refused answers in the table carry this value, so finding it among the codes would
        // mean that a failed step was believed.
        QVERIFY2(barcode != QStringLiteral("2999999999999"), "a refused step's value was taken");
    }
}

// Lists where the failure text comes from, in order of preference: a non-empty "error", then
// "message", then a fixed text. In the second row the empty "error" gives way to "message".
void BarcodeGenerationTest::answerForAStepNotSent_data() {
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("error");
    QTest::newRow("error") << QByteArray(R"({"ok": false, "error": "Нет свободных кодов", "message": "m"})")
                           << QStringLiteral("Нет свободных кодов");
    QTest::newRow("message") << QByteArray(R"({"ok": false, "error": "", "message": "Диапазон исчерпан"})")
                             << QStringLiteral("Диапазон исчерпан");
    QTest::newRow("neither") << QByteArray(R"({"ok": false})") << QStringLiteral("Batch step failed");
}

// Row 1's step gets no answer of its own in the first attempt (the service names a key no step
// has), and the answer to row 0's retry names row 1: row 1 fails with the service's word, row 0
// got no answer and is left alone.
void BarcodeGenerationTest::answerForAStepNotSent() {
    QFETCH(QByteArray, response);
    QFETCH(QString, error);
    // The faults are used up in step order: row 0 gets status 500, row 1's answer goes out under
    // the key "x9", and row 0's retry is answered under "r1".
    Json faults = Json::array();
    faults.push_back({{"status", 500}});
    faults.push_back(
        {{"step_answer", {{"key", "x9"}, {"status", 200}, {"response", ok_answer({{"value", "1"}})}}}});
    faults.push_back({{"step_answer", {{"key", "r1"}, {"status", 400}, {"response", parsed(response)}}}});
    script_steps(*m_service, QByteArray::fromStdString(faults.dump()));

    const BarcodeGenerationOutcome outcome = generate({0, 1});

    // Only row 0 is retried, because it alone got an answer of its own that failed.
    QCOMPARE(batch_keys(*m_service), (QList<QStringList>{row_keys({0, 1}), row_keys({0})}));
    // The successful answer under "x9" carries the value "1", which must not be credited to either
    // row.
    QCOMPARE(described(outcome.generated), QStringList());
    QCOMPARE(described(outcome.failed), QStringList{QStringLiteral("1: ") + error});
}

void BarcodeGenerationTest::failedRequestFailsOnlyItsChunk_data() {
    QTest::addColumn<QByteArray>("fault"); // for the second chunk's batch request
    QTest::addColumn<QString>("error");    // {url} stands for the batch URL
    // The fault covers four requests, enough to use up the attempts for this chunk; with fewer, a
    // later attempt could succeed.
    QTest::newRow("503 until the retries are used up")
        << QByteArray(R"({"status": 503, "count": 4})")
        << QStringLiteral("503 Server Error: Service Unavailable for url: {url}");
    QTest::newRow("400") << QByteArray(R"({"status": 400})")
                         << QStringLiteral("400 Client Error: Bad Request for url: {url}");
    QTest::newRow("connection dropped")
        << QByteArray(R"({"drop": true})") << QStringLiteral("Connection error for host");
    QTest::newRow("answer not JSON") << QByteArray(R"({"invalid_json": true})")
                                     << QStringLiteral("The answer from {url} is not JSON");
}

void BarcodeGenerationTest::failedRequestFailsOnlyItsChunk() {
    QFETCH(QByteArray, fault);
    QFETCH(QString, error);
    Json description = parsed(fault);
    description["path"] = BATCH_PATH;
    // The first batch request passes untouched, so the fault meets the second chunk.
    description["after"] = 1;
    m_service->add_fault(description);

    // 52 rows make one full chunk of 50 and a second one with rows 50 and 51. The codes of the
    // first must survive the failure of the second.
    const BarcodeGenerationOutcome outcome = generate(rows_from(0, 52));

    const std::vector<int> first_chunk = rows_from(0, 50);
    QCOMPARE(rows_of(outcome.generated), QList<int>(first_chunk.begin(), first_chunk.end()));
    QCOMPARE(outcome.failed.size(), size_t(2));
    QCOMPARE(outcome.failed[0].first, 50);
    QCOMPARE(outcome.failed[1].first, 51);
    // The failure belongs to the request, so both rows of the chunk carry the same text.
    QCOMPARE(outcome.failed[0].second, outcome.failed[1].second);
    // replace() changes the string in place, so it works on a copy of the fetched text. The row
    // without {url} passes through unchanged.
    const QString expected = QString(error).replace(QStringLiteral("{url}"),
                                                    m_service->base_url() + QString::fromLatin1(BATCH_PATH));
    // Only the beginning is compared, since more text may follow it.
    QVERIFY2(outcome.failed[0].second.startsWith(expected), qPrintable(outcome.failed[0].second));
    // One request for the first chunk plus those hit by the fault: 4 + 1 = 5 for the 503 row and 1
    // + 1 = 2 for the others. A failed request thus gets no second round like the one for failed
    // steps.
    QCOMPARE(batch_keys(*m_service).size(),
             qsizetype(description.value("count", 1)) + 1); // not sent a second time
}

// Bodies that parse as JSON but hold no usable list of step answers: an empty list, none at all, a
// map in place of the list, or an array in place of the whole answer.
void BarcodeGenerationTest::unusableAnswerFailsThePendingRows_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("empty result") << QByteArray(R"({"ok": true, "result": []})");
    QTest::newRow("no step answers") << QByteArray(R"({"ok": true})");
    QTest::newRow("result a map") << QByteArray(R"({"ok": true, "result": {"key": "r0"}})");
    QTest::newRow("empty responses") << QByteArray(R"({"ok": true, "result": null, "responses": []})");
    QTest::newRow("answer an array") << QByteArray(R"([{"key": "r0", "status": 200}])");
}

void BarcodeGenerationTest::unusableAnswerFailsThePendingRows() {
    QFETCH(QByteArray, answer);
    // the first attempt leaves row 1 pending; the retry's answer is unusable
    script_steps(*m_service, R"([{"after": 1, "status": 500}])");
    // The first batch request is answered normally, and this body replaces the answer to the
    // second, which is the retry.
    m_service->add_fault({{"path", BATCH_PATH}, {"after", 1}, {"body", parsed(answer)}});

    const BarcodeGenerationOutcome outcome = generate({0, 1, 2});

    QCOMPARE(batch_keys(*m_service).size(), qsizetype(2));
    // The codes received in the first attempt are kept although the retry brought nothing usable.
    QCOMPARE(rows_of(outcome.generated), (QList<int>{0, 2}));
    QCOMPARE(described(outcome.failed), QStringList{QStringLiteral("1: Invalid batch response")});
}

void BarcodeGenerationTest::stepAnswersUnderResponses() {
    // The step answers stand under "responses" instead of "result", and in another order than the
    // rows were sent. Statuses come as number, text and 200.0, and values as text, integer and
    // floating-point number.
    answer_next(*m_service, BATCH_PATH, parsed(R"({"ok": true, "responses": [
        {"key": "r4", "status": 200, "response": {"ok": true, "result": {"value": "2999999999999"}}},
        {"key": "r9", "status": "201", "response": {"ok": true, "result": {"value": 4600000000017}}},
        {"key": "r2", "status": 200.0, "response": {"ok": true, "result": {"value": 4600000000024.0}}}]})"));

    const BarcodeGenerationOutcome outcome = generate({9, 4, 2});

    // The outcome follows the order of the answers, 4, 9, 2, not that of the request, 9, 4, 2. The
    // key alone ties a code to its row. A numeric value is written out in full, without a decimal
    // point or exponent.
    QCOMPARE(described(outcome.generated),
             (QStringList{QStringLiteral("4: 2999999999999"), QStringLiteral("9: 4600000000017"),
                          QStringLiteral("2: 4600000000024")}));
    QCOMPARE(described(outcome.failed), QStringList());
    QCOMPARE(batch_keys(*m_service).size(), qsizetype(1));
}

// Replaces row 1's entry in the answer list by something that cannot be read as a step answer. One
// row carries the value "1" next to an unreadable status, and that value must not be taken.
void BarcodeGenerationTest::malformedStepAnswerKeepsTheOtherCodes_data() {
    QTest::addColumn<QByteArray>("step_answer"); // the answer to row 1's step
    QTest::newRow("not a map") << QByteArray(R"("oops")");
    QTest::newRow("null") << QByteArray(R"(null)");
    QTest::newRow("status abc") << QByteArray(R"({"key": "r1", "status": "abc", "response": {"ok": true}})");
    QTest::newRow("status abc with a value") << QByteArray(
        R"({"key": "r1", "status": "abc", "response": {"ok": true, "result": {"value": "1"}}})");
    QTest::newRow("status abc without a key") << QByteArray(R"({"status": "abc"})");
    QTest::newRow("status a map") << QByteArray(R"({"key": "r1", "status": {"code": 200}})");
}

void BarcodeGenerationTest::malformedStepAnswerKeepsTheOtherCodes() {
    QFETCH(QByteArray, step_answer);
    m_service->add_fault({{"path", STEP_PATH}, {"after", 1}, {"step_answer", parsed(step_answer)}});

    const BarcodeGenerationOutcome outcome = generate({0, 1, 2});

    // A malformed answer is final: unlike a step that failed with a readable status, it is not
    // sent again.
    QCOMPARE(batch_keys(*m_service).size(), qsizetype(1));
    QCOMPARE(rows_of(outcome.generated), (QList<int>{0, 2}));
    // Row 1 is reported even when the entry has no key to name it, while the answers around it
    // still give rows 0 and 2 their codes.
    QCOMPARE(described(outcome.failed), QStringList{QStringLiteral("1: Invalid batch response")});
}

TALDOR_REGISTER_TEST(BarcodeGenerationTest);
#include "barcode_generation_test.moc"
