#include "json_output.h"
#include "service/api_client.h"
#include "support/fake_time.h"
#include "support/kolvex_local.h"
#include "support/test_registry.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace taldor;
using taldor::testing::FakeTime;
using taldor::testing::KolvexLocal;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

const char* const kRead = "/v1/Unit/Get";
const char* const kChange = "/v1/DocPurchase/Add"; // creates a document

enum class Outcome { Answer, HttpError, Timeout, ConnectionError };

OrderedJson body_for(const std::string& path) {
    if (path == kChange) {
        return {{"date", 1735700000}, {"partner_id", 1}, {"stock_id", 1}};
    }
    return OrderedJson::object();
}

} // namespace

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
    void refusedConnectionIsTriedAgainThenNamesTheHost();

private:
    std::unique_ptr<KolvexLocal> m_service;
};

void ApiClientRetryTest::initTestCase() {
    m_service = std::make_unique<KolvexLocal>();
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
}

void ApiClientRetryTest::init() {
    m_service->reset();
}

// A delayed request may still be at work in the service after the client gave up on it: wait
// until every request of the test has been answered, so none lands in the next test's data.
void ApiClientRetryTest::cleanup() {
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        const Json journal = m_service->journal();
        if (std::none_of(journal.begin(), journal.end(),
                         [](const Json& e) { return e["status"].is_null(); })) {
            return;
        }
        QThread::msleep(50);
    }
    QFAIL("a request of the service did not end");
}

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
        << kRead << status_fault(kRead, 503, 1) << 2 << W{0} << Outcome::Answer << 0;
    QTest::newRow("read: four 503 end in the status error")
        << kRead << status_fault(kRead, 503, 4) << 4 << W{0, 1, 2} << Outcome::HttpError << 503;
    QTest::newRow("read: 500, 502, 504 are retried")
        << kRead
        << Json::array(
               {status_fault(kRead, 500, 1), status_fault(kRead, 502, 1), status_fault(kRead, 504, 1)})
        << 4 << W{0, 1, 2} << Outcome::Answer << 0;
    QTest::newRow("read: Retry-After of a 503 replaces the back-off")
        << kRead << Json({{"path", kRead}, {"status", 503}, {"retry_after", "3"}}) << 2 << W{3}
        << Outcome::Answer << 0;
    QTest::newRow("read: 400 is not retried")
        << kRead << status_fault(kRead, 400, 1) << 1 << W{} << Outcome::HttpError << 400;
    QTest::newRow("read: late answer is asked again")
        << kRead << Json({{"path", kRead}, {"delay_ms", 2500}}) << 2 << W{0} << Outcome::Answer << 0;
    QTest::newRow("read: dropped connection is asked again")
        << kRead << Json({{"path", kRead}, {"drop", true}}) << 2 << W{0} << Outcome::Answer << 0;

    QTest::newRow("change: 503 is retried")
        << kChange << status_fault(kChange, 503, 1) << 2 << W{0} << Outcome::Answer << 0;
    QTest::newRow("change: 500 is not retried")
        << kChange << status_fault(kChange, 500, 1) << 1 << W{} << Outcome::HttpError << 500;
    QTest::newRow("change: 502 is not retried")
        << kChange << status_fault(kChange, 502, 1) << 1 << W{} << Outcome::HttpError << 502;
    QTest::newRow("change: 504 is not retried")
        << kChange << status_fault(kChange, 504, 1) << 1 << W{} << Outcome::HttpError << 504;
    QTest::newRow("change: late answer is not sent again")
        << kChange << Json({{"path", kChange}, {"delay_ms", 2500}}) << 1 << W{} << Outcome::Timeout << 0;
    QTest::newRow("change: answer lost after the work is not sent again")
        << kChange << Json({{"path", kChange}, {"drop", true}, {"run_handler", true}}) << 1 << W{}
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
    FakeTime time;
    ApiClient client(m_service->base_url(), QVariant(), time.timing());
    const std::string target = path.toStdString();
    Outcome got = Outcome::Answer;
    int got_status = 0;
    Json answer;
    try {
        answer = client.post_json(target, body_for(target), 1.0);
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
    QCOMPARE(m_service->journal(path).size(), size_t(requests));
}

void ApiClientRetryTest::retryAfterOfAChangeIsHonoured() {
    m_service->add_fault({{"path", kChange}, {"status", 429}, {"retry_after", "2"}});
    FakeTime time;
    ApiClient client(m_service->base_url(), QVariant(), time.timing());
    const Json answer = client.post_json(kChange, body_for(kChange));
    QCOMPARE(time.sleeps, std::vector<double>({2.0}));
    JSON_COMPARE(answer["ok"], Json(true));
    // The refused attempt did nothing: exactly one document exists.
    QCOMPARE(m_service->state()["purchase_docs"].size(), size_t(1));
}

void ApiClientRetryTest::refusedConnectionIsTriedAgainThenNamesTheHost() {
    // A port that is bound but not listening refuses every connection, and no other process
    // can take it while the socket is held.
    const int held = socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(held >= 0);
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{held};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    QVERIFY(bind(held, reinterpret_cast<sockaddr*>(&address), size) == 0);
    QVERIFY(getsockname(held, reinterpret_cast<sockaddr*>(&address), &size) == 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port));
    FakeTime time;
    ApiClient client(base, QVariant(), time.timing());
    try {
        client.post_json(kChange, body_for(kChange));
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

TALDOR_REGISTER_TEST(ApiClientRetryTest);
#include "api_client_retry_test.moc"
