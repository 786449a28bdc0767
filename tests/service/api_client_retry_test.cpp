/*
 * Tests when the API client sends a request again and when it gives up, against local services
 * that are told to misbehave. A test arms a fault, calls ApiClient with the timing taken from
 * FakeTime, and then compares the error, the waits asked for and the requests that arrived. Reads
 * may be repeated freely; a change is repeated only when the attempt was turned away or never got
 * through. Both services live for the whole class, so init() and cleanup() have to keep the faults
 * and late requests of one test out of the next.
 */
#include "json_output.h"
#include "service/api_client.h"
#include "support/fake_time.h"
#include "support/kolvex_local.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace taldor;
using taldor::testing::FakeTime;
using taldor::testing::KolvexLocal;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

const char* const READ_PATH = "/v1/Unit/Get";
const char* const CHANGE_PATH = "/v1/DocPurchase/Add"; // creates a document

// Holds the type of the caught error as a value, so that the table can state how a call should
// end.
enum class Outcome { Answer, HttpError, Timeout, ConnectionError };

// A change needs these fields to succeed once no fault is in the way. The read sends an explicit
// object() because a default-built Json is null, not {}.
OrderedJson body_for(const std::string& path) {
    if (path == CHANGE_PATH) {
        return {{"date", 1735700000}, {"partner_id", 1}, {"stock_id", 1}};
    }
    return OrderedJson::object();
}

} // namespace

// Has to follow the unnamed namespace: the macro is used at global scope and needs the complete
// enum.
Q_DECLARE_METATYPE(Outcome)

class ApiClientRetryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void retriesAsThePolicySays_data();
    void retriesAsThePolicySays();
    void retryAfterOfAChangeIsHonoured();
    void lostAnswerOnAReusedConnectionIsNotSentAgain();
    void refusedConnectionIsTriedAgainThenNamesTheHost();
    void brokenTlsHandshakeIsTriedAgainRefusedCertificateIsNot_data();
    void brokenTlsHandshakeIsTriedAgainRefusedCertificateIsNot();

private:
    std::unique_ptr<KolvexLocal> m_service;
    // Members are destroyed in reverse order, so m_https goes before the folder with its
    // certificate and key.
    taldor::testing::TempFolder m_folder;
    std::unique_ptr<KolvexLocal> m_https; // self-signed: the client refuses its certificate
};

void ApiClientRetryTest::initTestCase() {
    m_service = std::make_unique<KolvexLocal>();
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
    taldor::testing::KolvexLocalOptions options;
    options.tls_cert = m_folder.file(QStringLiteral("cert.pem"));
    options.tls_key = m_folder.file(QStringLiteral("key.pem"));
    // Both files have to exist before the HTTPS service is built with their paths.
    QVERIFY(taldor::testing::write_self_signed_certificate(options.tls_cert, options.tls_key));
    m_https = std::make_unique<KolvexLocal>(options);
    QVERIFY2(m_https->is_running(), qPrintable(m_https->error()));
}

void ApiClientRetryTest::init() {
    m_service->reset();
    // Resets left over by a failed test cut the control calls too, one each: try a few times.
    bool reset = false;
    // A table row arms at most four resets. If all four are left over, four tries are cut and the
    // fifth gets through, so six is enough; raise it if a row ever arms more.
    for (int attempt = 0; attempt < 6 && !reset; ++attempt) {
        try {
            m_https->reset();
            reset = true;
        } catch (const std::runtime_error&) {
        }
    }
    QVERIFY2(reset, "the HTTPS service cannot be reset");
}

// A delayed request may still be at work in the service after the client gave up on it: wait
// until every request of the test has been answered, so none lands in the next test's data.
void ApiClientRetryTest::cleanup() {
    // The delays armed in this class are 1.2 seconds, so 15 seconds leaves a wide margin, and a
    // stuck request ends in a failure, not a hang.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        const Json journal = m_service->journal();
        // A null status marks a request still waiting for its answer. An empty journal passes at
        // once, since none_of is true for an empty range.
        if (std::none_of(journal.begin(), journal.end(),
                         [](const Json& e) { return e["status"].is_null(); })) {
            return;
        }
        QThread::msleep(50);
    }
    QFAIL("a request of the service did not end");
}

// waits holds one entry per retry, so requests is its size plus one in each row. Without a
// Retry-After the waits run 0, 1, 2, and the fourth attempt is the last.
void ApiClientRetryTest::retriesAsThePolicySays_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<Json>("fault");
    QTest::addColumn<int>("requests");
    QTest::addColumn<std::vector<double>>("waits");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("status");

    const auto status_fault = [](const char* path, int status, int count) {
        return Json({{"path", path}, {"status", status}, {"count", count}});
    };
    using W = std::vector<double>;
    QTest::newRow("read: 503 then 200")
        << READ_PATH << status_fault(READ_PATH, 503, 1) << 2 << W{0} << Outcome::Answer << 0;
    QTest::newRow("read: four 503 end in the status error")
        << READ_PATH << status_fault(READ_PATH, 503, 4) << 4 << W{0, 1, 2} << Outcome::HttpError << 503;
    // Each fault spoils one request, so the fourth is answered. The three different statuses use
    // up one shared series of waits.
    QTest::newRow("read: 500, 502, 504 are retried")
        << READ_PATH
        << Json::array({status_fault(READ_PATH, 500, 1), status_fault(READ_PATH, 502, 1),
                        status_fault(READ_PATH, 504, 1)})
        << 4 << W{0, 1, 2} << Outcome::Answer << 0;
    QTest::newRow("read: Retry-After of a 503 replaces the back-off")
        << READ_PATH << Json({{"path", READ_PATH}, {"status", 503}, {"retry_after", "3"}}) << 2 << W{3}
        << Outcome::Answer << 0;
    // Whatever Retry-After says, a retry waits at most a minute: no header keeps the busy
    // dialog up without end.
    const auto asked_wait = [](int status, const char* header) {
        // No count is given, and the fault hits a single request: the rows using it expect the
        // second one to be answered.
        return Json({{"path", READ_PATH}, {"status", status}, {"retry_after", header}});
    };
    QTest::newRow("read: Retry-After 1e300 waits a minute")
        << READ_PATH << asked_wait(503, "1e300") << 2 << W{60} << Outcome::Answer << 0;
    QTest::newRow("read: Retry-After of a day waits a minute")
        << READ_PATH << asked_wait(429, "86400") << 2 << W{60} << Outcome::Answer << 0;
    // Too large for a 64-bit integer, so the value must reach the one-minute cap without
    // overflowing on the way.
    QTest::newRow("read: Retry-After far beyond any integer waits a minute")
        << READ_PATH << asked_wait(503, "99999999999999999999999999") << 2 << W{60} << Outcome::Answer << 0;
    QTest::newRow("read: negative Retry-After does not wait")
        << READ_PATH << asked_wait(503, "-5") << 2 << W{0} << Outcome::Answer << 0;
    // This 0 is the first back-off wait, not a raised header value as for -5. NaN compares false
    // with any bound, so a plain range check would not catch it.
    QTest::newRow("read: Retry-After NaN takes the back-off")
        << READ_PATH << asked_wait(503, "NaN") << 2 << W{0} << Outcome::Answer << 0;
    // Infinity is not cut to 60 as 1e300 is: it counts as an unusable header, and the first
    // back-off wait, 0, applies.
    QTest::newRow("read: Retry-After infinity takes the back-off")
        << READ_PATH << asked_wait(429, "inf") << 2 << W{0} << Outcome::Answer << 0;
    QTest::newRow("read: Retry-After date far ahead waits a minute")
        << READ_PATH << asked_wait(503, "Fri, 31 Dec 9999 23:59:59 GMT") << 2 << W{60} << Outcome::Answer
        << 0;
    QTest::newRow("read: Retry-After date in the past does not wait")
        << READ_PATH << asked_wait(503, "Thu, 01 Jan 1970 00:00:00 GMT") << 2 << W{0} << Outcome::Answer << 0;
    QTest::newRow("read: 400 is not retried")
        << READ_PATH << status_fault(READ_PATH, 400, 1) << 1 << W{} << Outcome::HttpError << 400;
    // The 1200 ms delay outlasts the 0.5 second timeout passed by the test, so the first attempt
    // times out.
    QTest::newRow("read: late answer is asked again")
        << READ_PATH << Json({{"path", READ_PATH}, {"delay_ms", 1200}}) << 2 << W{0} << Outcome::Answer << 0;
    QTest::newRow("read: dropped connection is asked again")
        << READ_PATH << Json({{"path", READ_PATH}, {"drop", true}}) << 2 << W{0} << Outcome::Answer << 0;

    // A 503 turns the request away, so the change may be sent again. After a 500, 502 or 504 the
    // document may already exist, and another attempt could create a second one.
    QTest::newRow("change: 503 is retried")
        << CHANGE_PATH << status_fault(CHANGE_PATH, 503, 1) << 2 << W{0} << Outcome::Answer << 0;
    QTest::newRow("change: 500 is not retried")
        << CHANGE_PATH << status_fault(CHANGE_PATH, 500, 1) << 1 << W{} << Outcome::HttpError << 500;
    QTest::newRow("change: 502 is not retried")
        << CHANGE_PATH << status_fault(CHANGE_PATH, 502, 1) << 1 << W{} << Outcome::HttpError << 502;
    QTest::newRow("change: 504 is not retried")
        << CHANGE_PATH << status_fault(CHANGE_PATH, 504, 1) << 1 << W{} << Outcome::HttpError << 504;
    QTest::newRow("change: late answer is not sent again")
        << CHANGE_PATH << Json({{"path", CHANGE_PATH}, {"delay_ms", 1200}}) << 1 << W{} << Outcome::Timeout
        << 0;
    // run_handler makes the service do the work before the connection is cut. The client sees only
    // a lost connection and cannot tell whether the document was created.
    QTest::newRow("change: answer lost after the work is not sent again")
        << CHANGE_PATH << Json({{"path", CHANGE_PATH}, {"drop", true}, {"run_handler", true}}) << 1 << W{}
        << Outcome::ConnectionError << 0;
}

void ApiClientRetryTest::retriesAsThePolicySays() {
    QFETCH(QString, path);
    QFETCH(Json, fault);
    QFETCH(int, requests);
    QFETCH(std::vector<double>, waits);
    QFETCH(Outcome, outcome);
    QFETCH(int, status);

    m_service->add_fault(fault);
    // Declared before the client so that it outlives it. Its sleeps list collects the waits in the
    // order the client asks for them.
    FakeTime time;
    ApiClient client(m_service->base_url(), QVariant(), time.timing());
    const std::string target = path.toStdString();
    Outcome got = Outcome::Answer;
    // Stays 0 unless an ApiHttpError sets it, which matches the 0 in the status column for the
    // other outcomes.
    int got_status = 0;
    Json answer;
    try {
        answer = client.post_json(target, body_for(target), 0.5);
    } catch (const ApiHttpError& error) {
        got = Outcome::HttpError;
        got_status = error.status();
    } catch (const ApiTimeoutError&) {
        got = Outcome::Timeout;
    } catch (const ApiConnectionError&) {
        got = Outcome::ConnectionError;
    }
    QCOMPARE(got, outcome);
    QCOMPARE(got_status, status);
    if (outcome == Outcome::Answer) {
        JSON_COMPARE(answer["ok"], Json(true));
    }
    QCOMPARE(time.sleeps, waits);
    // Counts what reached the service, faulted requests included, so it also catches a repeat that
    // left no entry in the waits.
    QCOMPARE(m_service->journal(path).size(), size_t(requests));
}

void ApiClientRetryTest::retryAfterOfAChangeIsHonoured() {
    // The header's 2 takes the place of the first back-off wait, which would be 0.
    m_service->add_fault({{"path", CHANGE_PATH}, {"status", 429}, {"retry_after", "2"}});
    FakeTime time;
    ApiClient client(m_service->base_url(), QVariant(), time.timing());
    const Json answer = client.post_json(CHANGE_PATH, body_for(CHANGE_PATH));
    QCOMPARE(time.sleeps, std::vector<double>({2.0}));
    JSON_COMPARE(answer["ok"], Json(true));
    // The refused attempt did nothing: exactly one document exists.
    QCOMPARE(m_service->state()["purchase_docs"].size(), size_t(1));
}

// libcurl sends a request again by itself when a connection it reused closes before any
// answer: a change must not be carried out twice that way.
void ApiClientRetryTest::lostAnswerOnAReusedConnectionIsNotSentAgain() {
    FakeTime time;
    ApiClient client(m_service->base_url(), QVariant(), time.timing());
    client.post_json(READ_PATH, body_for(READ_PATH)); // leaves an open connection to reuse
    m_service->add_fault({{"path", CHANGE_PATH}, {"drop", true}, {"run_handler", true}});
    // The document exists by the time the connection drops. One journal entry shows that nothing
    // was sent twice, and one document shows that the work was done in spite of the error.
    QVERIFY_THROWS_EXCEPTION(ApiConnectionError, client.post_json(CHANGE_PATH, body_for(CHANGE_PATH)));
    QCOMPARE(m_service->journal(QString::fromLatin1(CHANGE_PATH)).size(), size_t(1));
    QCOMPARE(m_service->state()["purchase_docs"].size(), size_t(1));
}

void ApiClientRetryTest::refusedConnectionIsTriedAgainThenNamesTheHost() {
    // Has to stay alive until the call returns, because it holds the port that refuses the
    // connection.
    const taldor::testing::RefusingPort refusing;
    QVERIFY(refusing.is_held());
    const QString base = refusing.base_url();
    FakeTime time;
    ApiClient client(base, QVariant(), time.timing());
    try {
        client.post_json(CHANGE_PATH, body_for(CHANGE_PATH));
        QFAIL("nothing listens there");
    } catch (const ApiTimeoutError& error) {
        QFAIL(error.what());
    } catch (const ApiConnectionError& error) {
        const QString host = base.mid(base.indexOf(QStringLiteral("://")) + 3);
        QVERIFY2(QString::fromUtf8(error.what()).contains(host), error.what());
    }
    // Nothing reached a service, so even a change is tried again.
    QCOMPARE(time.sleeps, std::vector<double>({0, 1, 2}));
}

void ApiClientRetryTest::brokenTlsHandshakeIsTriedAgainRefusedCertificateIsNot_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("resets");
    QTest::addColumn<std::vector<double>>("waits");
    QTest::addColumn<bool>("certificate_refused");

    using W = std::vector<double>;
    // With one reset the second attempt gets as far as the certificate. With four, all attempts
    // are used up before it is looked at, so the error must not mention it.
    QTest::newRow("read: refused certificate ends at once") << READ_PATH << 0 << W{} << true;
    QTest::newRow("read: reset handshake, then the certificate") << READ_PATH << 1 << W{0} << true;
    QTest::newRow("read: four reset handshakes end in the connection error")
        << READ_PATH << 4 << W{0, 1, 2} << false;
    // The request is only written after the handshake, so a change never left either.
    QTest::newRow("change: reset handshake is tried again") << CHANGE_PATH << 1 << W{0} << true;
}

// The client does not trust the service's self-signed certificate: every handshake that is not
// reset ends in the certificate check, which is never tried again.
void ApiClientRetryTest::brokenTlsHandshakeIsTriedAgainRefusedCertificateIsNot() {
    QFETCH(QString, path);
    QFETCH(int, resets);
    QFETCH(std::vector<double>, waits);
    QFETCH(bool, certificate_refused);

    // From here on each handshake uses up one reset, whoever makes it, so no other call to m_https
    // may come before the client's.
    m_https->control("POST", QStringLiteral("/__control/handshake_resets"), {{"count", resets}});
    FakeTime time;
    ApiClient client(m_https->base_url(), QVariant(), time.timing());
    const std::string target = path.toStdString();
    try {
        client.post_json(target, body_for(target));
        QFAIL("the certificate is self-signed");
    } catch (const ApiTimeoutError& error) {
        QFAIL(error.what());
    } catch (const ApiConnectionError& error) {
        const QString text = QString::fromUtf8(error.what());
        QVERIFY2(text.contains(QStringLiteral("127.0.0.1")), error.what());
        // Compared with == so that both directions count: a reset reported as a certificate
        // problem fails as well.
        QVERIFY2(text.contains(QStringLiteral("certificate"), Qt::CaseInsensitive) == certificate_refused,
                 error.what());
    }
    QCOMPARE(time.sleeps, waits);
    Json handshakes;
    try {
        handshakes = m_https->control("GET", QStringLiteral("/__control/handshake_resets"));
    } catch (const std::runtime_error& error) {
        QFAIL(error.what()); // cut itself: the client left resets unused
    }
    // done has to start from zero for each row, which relies on init() resetting this service too.
    // With pending at 0, the client met as many resets as were armed.
    JSON_COMPARE(handshakes, Json({{"pending", 0}, {"done", resets}}));
    // Control calls do not appear in the journal, so the ones made above leave it empty.
    QCOMPARE(m_https->journal().size(), size_t(0)); // no request got through
}

TALDOR_REGISTER_TEST(ApiClientRetryTest);
#include "api_client_retry_test.moc"
