/*
 * Runs ApiClient against a KolvexLocal server on this machine and checks the URLs it builds, the
 * pacing of its requests, the JSON it exchanges and the exceptions it throws. One server is
 * started for the class and reset before each test; a test may plant a fault in it, makes a call
 * and then reads the server's journal to see what really arrived. Most tests give the client the
 * clock and sleep of a FakeTime, so its pauses take no real time and can be compared exactly. The
 * HTTPS test starts a second server of its own.
 */
#include "json_output.h"
#include "service/api_client.h"
#include "support/fake_time.h"
#include "support/kolvex_local.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QTest>
#include <curl/curl.h>
#include <memory>

using namespace taldor;
using taldor::testing::FakeTime;
using taldor::testing::KolvexLocal;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

class ApiClientTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row
    // added there, calling init() before each of those runs.
    void normalisesTheBaseUrl_data();
    void normalisesTheBaseUrl();
    void unsetBaseFailsAtOnceAndStillTakesItsPlaceInTheWindow_data();
    void unsetBaseFailsAtOnceAndStillTakesItsPlaceInTheWindow();
    void readsTheTimeOut_data();
    void readsTheTimeOut();

    void sendsTheBodyAndReturnsTheAnswerUntouched();
    void fiftyOneRequestsKeepTheWindow();
    void requestsReallyStartHalfASecondApart();
    void batchIsOneRequestWithItsSteps();

    void errorStatusNamesStatusReasonAndUrl();
    void answerThatIsNotJsonFails_data();
    void answerThatIsNotJsonFails();
    void answerNestedTooDeepFails_data();
    void answerNestedTooDeepFails();
    void nonFinitePayloadIsRefusedBeforeSending_data();
    void nonFinitePayloadIsRefusedBeforeSending();
    void untrustedCertificateIsRefused();

private:
    // Shared by the tests of the class. A data slot reads its port too, so it has to exist before
    // the first data slot runs, which initTestCase() ensures.
    std::unique_ptr<KolvexLocal> m_service;
};

void ApiClientTest::initTestCase() {
    m_service = std::make_unique<KolvexLocal>();
    // When this check fails, Qt Test runs none of the test functions, so they can use m_service
    // without testing it again.
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
}

void ApiClientTest::init() {
    // Many tests compare the size of the whole journal, so a request left over from an earlier
    // test or row would break their counts.
    m_service->reset();
}

void ApiClientTest::normalisesTheBaseUrl_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("bare host") << "api.kolvex.example"
                               << "/v1/Unit/Get"
                               << "https://api.kolvex.example/v1/Unit/Get";
    // The three slashes after api are cut and one is put back before v1, since this path brings
    // none of its own.
    QTest::newRow("trailing slashes and a path") << "https://host.example/api///"
                                                 << "v1/Unit/Get"
                                                 << "https://host.example/api/v1/Unit/Get";
    // Schemes are recognised in lower case only, so this base counts as a bare host and gets a
    // second scheme in front.
    QTest::newRow("capital scheme is not a scheme") << "HTTPS://host.example"
                                                    << "/v1/Unit/Get"
                                                    << "https://HTTPS://host.example/v1/Unit/Get";
    QTest::newRow("http kept") << "http://127.0.0.1:8080"
                               << "/v1/Unit/Get"
                               << "http://127.0.0.1:8080/v1/Unit/Get";
    QTest::newRow("blanks around") << "  https://host.example/  "
                                   << "/v1/batch"
                                   << "https://host.example/v1/batch";
}

void ApiClientTest::normalisesTheBaseUrl() {
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, url);
    const ApiClient client(base);
    QCOMPARE(QString::fromStdString(client._full_url(path.toStdString())), url);
}

void ApiClientTest::unsetBaseFailsAtOnceAndStillTakesItsPlaceInTheWindow_data() {
    QTest::addColumn<QString>("base");
    // The placeholders name *.localhost, which the HTTP client resolves to this machine itself:
    // a client that did send them would reach the local service (and retry), never the network.
    const QString placeholder = QStringLiteral("your-kolvex.localhost:%1").arg(m_service->port());
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    // Only after both the blanks and the slash are stripped is nothing left, so this row fails if
    // the client tests for an empty base too early.
    QTest::newRow("slashes and blanks") << QStringLiteral("  / ");
    QTest::newRow("placeholder of a new config.ini") << placeholder;
    // The same placeholder must be recognised after trimming, not just when it is written exactly
    // as in a new file.
    QTest::newRow("placeholder with blanks and a slash") << QStringLiteral("  %1/ ").arg(placeholder);
}

void ApiClientTest::unsetBaseFailsAtOnceAndStillTakesItsPlaceInTheWindow() {
    QFETCH(QString, base);
    FakeTime time;
    ApiClient client(base, QVariant(), time.timing());
    // Two attempts are needed: the first starts at once at 1000.0 on the fake clock, and only the
    // second can show that a failed call used up a place, by waiting until 1000.5.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            client.post_json("/v1/Unit/Get", OrderedJson::object());
            QFAIL("a base URL that is not set must fail");
        } catch (const ApiError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("kolvex_api is not set in config.ini"));
            // The handler catches the base class, so the cast is what proves the more specific
            // type that tells a settings mistake from a failed transfer.
            QVERIFY(dynamic_cast<const ApiConfigError*>(&error));
        }
    }
    // Both failed calls are recorded by the limiter although neither was sent, as the empty
    // journal below confirms.
    QCOMPARE(client.rate_limiter().request_times().size(), size_t(2));
    // The second request waited for its turn in the window and for nothing else: no back-off
    // between retries.
    QCOMPARE(time.sleeps, std::vector<double>({0.5}));
    QCOMPARE(m_service->journal().size(), size_t(0));
}

void ApiClientTest::readsTheTimeOut_data() {
    QTest::addColumn<QVariant>("configured");
    QTest::addColumn<double>("seconds");
    // An invalid QVariant stands for a missing setting and gives the default of 20 seconds. The
    // rows further down show that a zero, a negative or an unreadable value falls back to the same
    // default instead of raising an error.
    QTest::newRow("absent") << QVariant() << 20.0;
    QTest::newRow("text 7.5") << QVariant(QStringLiteral("7.5")) << 7.5;
    QTest::newRow("number 7.5") << QVariant(7.5) << 7.5;
    QTest::newRow("whole number") << QVariant(30) << 30.0;
    QTest::newRow("zero") << QVariant(QStringLiteral("0")) << 20.0;
    QTest::newRow("negative") << QVariant(-3) << 20.0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("soon")) << 20.0;
    // Only a point is taken as the decimal separator: 7,5 is not read as 7.5, nor cut to 7, but
    // replaced by the default.
    QTest::newRow("comma") << QVariant(QStringLiteral("7,5")) << 20.0;
    QTest::newRow("blanks around") << QVariant(QStringLiteral(" 12 ")) << 12.0;
}

void ApiClientTest::readsTheTimeOut() {
    QFETCH(QVariant, configured);
    QFETCH(double, seconds);
    QCOMPARE(ApiClient(QStringLiteral("host"), configured).default_timeout(), seconds);
}

void ApiClientTest::sendsTheBodyAndReturnsTheAnswerUntouched() {
    // The planted answer says ok is false but carries no error status. The client must hand it
    // back as it is and leave the judgement to its caller, so no exception is expected here.
    m_service->add_fault(
        {{"path", "/v1/Stock/Get"}, {"body", {{"ok", false}, {"error", "no stocks today"}}}});
    FakeTime time;
    ApiClient client(m_service->base_url(), QVariant(), time.timing());
    OrderedJson payload = OrderedJson::object();
    payload["performed"] = false;
    payload["stock_ids"] = {7};
    payload["limit"] = 50;
    const Json answer = client.post_json("/v1/Stock/Get", payload);
    JSON_COMPARE(answer, Json({{"ok", false}, {"error", "no stocks today"}}));
    const Json journal = m_service->journal();
    QCOMPARE(journal.size(), size_t(1));
    JSON_COMPARE(journal[0]["method"], Json("POST"));
    // Sent as JSON with the keys in the caller's order.
    QCOMPARE(journal[0]["body"].dump(), std::string(R"({"limit":50,"performed":false,"stock_ids":[7]})"));
    // The path has no leading slash here and must still reach the same endpoint.
    const Json units = client.post_json("v1/Unit/Get", OrderedJson::object());
    JSON_COMPARE(units["ok"], Json(true));
    // The Cyrillic name also shows that UTF-8 text survives the way from the server into the
    // parsed answer.
    JSON_COMPARE(units["result"][0]["name"], Json("шт"));
}

// Checks two limits at once: starts at least 0.5 seconds apart, and no more than 50 starts in any
// 25 seconds. 51 requests are the fewest that can show the second limit, because the request at
// index 50 is the first that has another one 50 places before it.
void ApiClientTest::fiftyOneRequestsKeepTheWindow() {
    FakeTime time;
    ApiClient client(m_service->base_url(), QVariant(), time.timing());
    std::vector<double> starts;
    for (int i = 0; i < 51; ++i) {
        client.post_json("/v1/Unit/Get", OrderedJson::object());
        starts.push_back(time.now); // the fake clock stands still during the transfer
    }
    QCOMPARE(m_service->journal(QStringLiteral("/v1/Unit/Get")).size(), size_t(51));
    for (size_t i = 1; i < 50; ++i) {
        QVERIFY2(starts[i] - starts[i - 1] >= 0.5, qPrintable(QString::number(i)));
    }
    // With the smallest gap, 50 gaps of 0.5 make exactly 25.0. Multiples of 0.5 are exact in a
    // double, so the comparison needs no tolerance.
    QVERIFY(starts[50] - starts[0] >= 25.0);
    for (size_t i = 0; i + 50 < starts.size(); ++i) {
        QVERIFY(starts[i + 50] - starts[i] >= 25.0);
    }
    // One long pause would satisfy the checks above, so the length of the single sleeps is tested
    // separately: the client may not sleep for more than a second at a time.
    for (double sleep : time.sleeps) {
        QVERIFY(sleep <= 1.0);
    }
}

void ApiClientTest::requestsReallyStartHalfASecondApart() {
    // No timing is passed, so this client uses its real clock and the test takes about a second.
    // It covers what a FakeTime cannot: that the pauses really happen.
    ApiClient client(m_service->base_url());
    for (int i = 0; i < 3; ++i) {
        client.post_json("/v1/Unit/Get", OrderedJson::object());
    }
    const Json journal = m_service->journal();
    QCOMPARE(journal.size(), size_t(3));
    // Arrival times at the service, which differ from the start times by the transfer's own
    // delay (the first request also opened the connection): a little slack for a busy machine.
    for (size_t i = 1; i < journal.size(); ++i) {
        const double gap = journal[i]["t"].get<double>() - journal[i - 1]["t"].get<double>();
        QVERIFY2(gap >= 0.3, qPrintable(QString::number(gap)));
    }
    // Two gaps of 0.5 make 1.0 in theory; 0.8 leaves 0.2 of slack over the whole span, which is
    // stricter than two gaps of 0.3 would be.
    const double span = journal[2]["t"].get<double>() - journal[0]["t"].get<double>();
    QVERIFY2(span >= 0.8, qPrintable(QString::number(span)));
}

void ApiClientTest::batchIsOneRequestWithItsSteps() {
    FakeTime time;
    ApiClient client(m_service->base_url(), QVariant(), time.timing());
    OrderedJson steps = OrderedJson::array();
    for (int i = 0; i < 3; ++i) {
        steps.push_back(
            {{"key", "r" + std::to_string(i)}, {"path", "Barcode/GenerateEan13"}, {"payload", {}}});
    }
    steps[0]["payload"] = OrderedJson::object();
    const Json answer = client.batch(steps);
    // Three steps use up a single place in the rate limiter, which is the gain of a batch over
    // three separate calls.
    QCOMPARE(client.rate_limiter().request_times().size(), size_t(1));
    const Json journal = m_service->journal();
    QCOMPARE(journal.size(), size_t(1));
    JSON_COMPARE(journal[0]["path"], Json("/v1/batch"));
    // The caller did not pass this flag; the client adds it, so that a failing step does not keep
    // the later ones from running.
    JSON_COMPARE(journal[0]["body"]["stop_on_error"], Json(false));
    JSON_COMPARE(journal[0]["body"]["requests"][2]["key"], Json("r2"));
    QCOMPARE(answer["result"].size(), size_t(3));
    // Each result carries the key of its step, and the results come back in the order the steps
    // were given.
    JSON_COMPARE(answer["result"][1]["key"], Json("r1"));
    JSON_COMPARE(answer["result"][1]["status"], Json(200));
}

void ApiClientTest::errorStatusNamesStatusReasonAndUrl() {
    FakeTime time;
    ApiClient client(m_service->base_url(), QVariant(), time.timing());
    // This path needs no planted fault, because the server itself answers 404 for it. The second
    // half plants a 400 on another path, to show that the reason text follows the status.
    const std::string url = m_service->base_url().toStdString() + "/v1/Nothing/Here";
    try {
        client.post_json("/v1/Nothing/Here", OrderedJson::object());
        QFAIL("404 must fail");
    } catch (const ApiHttpError& error) {
        QCOMPARE(error.status(), 404);
        QCOMPARE(std::string(error.what()), "404 Client Error: Not Found for url: " + url);
    }
    m_service->add_fault({{"path", "/v1/DocPurchase/Add"}, {"status", 400}});
    try {
        client.post_json("/v1/DocPurchase/Add", OrderedJson::object());
        QFAIL("400 must fail");
    } catch (const ApiHttpError& error) {
        QCOMPARE(std::string(error.what()), "400 Client Error: Bad Request for url: " +
                                                m_service->base_url().toStdString() + "/v1/DocPurchase/Add");
    }
}

void ApiClientTest::answerThatIsNotJsonFails_data() {
    QTest::addColumn<QString>("raw");
    QTest::newRow("cut short") << QString();
    QTest::newRow("html") << QStringLiteral("<html>maintenance</html>");
    QTest::newRow("empty") << QStringLiteral("");
}

void ApiClientTest::answerThatIsNotJsonFails() {
    QFETCH(QString, raw);
    Json fault = {{"path", "/v1/Unit/Get"}};
    // A null string selects the server's own invalid_json fault; any other text is sent word for
    // word as the answer.
    if (raw.isNull()) {
        fault["invalid_json"] = true;
    } else {
        fault["raw_body"] = raw.toStdString();
    }
    m_service->add_fault(fault);
    FakeTime time;
    ApiClient client(m_service->base_url(), QVariant(), time.timing());
    QVERIFY_THROWS_EXCEPTION(ApiJsonError, client.post_json("/v1/Unit/Get", OrderedJson::object()));
    QCOMPARE(m_service->journal().size(), size_t(1)); // a 200 answer is not retried
}

void ApiClientTest::answerNestedTooDeepFails_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("refused");
    QTest::newRow("64 levels") << 64 << false;
    // The deepest answer accepted has the object and 63 arrays, 64 levels in all; one more array
    // is refused. The last row makes a body of about half a megabyte, which a recursive reader
    // could answer with a stack overflow instead of an exception.
    QTest::newRow("65 levels") << 65 << true;
    QTest::newRow("250,000 levels") << 250000 << true;
}

// An answer nested deeper than the limit fails before it is parsed, so no reader copying its
// entries ever meets it; one within the limit comes back as it was.
void ApiClientTest::answerNestedTooDeepFails() {
    QFETCH(int, depth);
    QFETCH(bool, refused);
    // {"result": [[...]]}: the object is the first level.
    const std::string body = "{\"result\": " + std::string(std::size_t(depth - 1), '[') +
                             std::string(std::size_t(depth - 1), ']') + "}";
    m_service->add_fault({{"path", "/v1/Unit/Get"}, {"raw_body", body}});
    FakeTime time;
    ApiClient client(m_service->base_url(), QVariant(), time.timing());
    try {
        const Json answer = client.post_json("/v1/Unit/Get", OrderedJson::object());
        QVERIFY2(!refused, "the answer was accepted");
        // For 64 levels the body has 11 + 63 + 63 + 1 = 138 bytes and the dump 137. Equal lengths
        // show that no level was lost.
        QCOMPARE(answer.dump().size(), body.size() - 1); // written without the space
    } catch (const ApiJsonError& error) {
        QVERIFY2(refused, error.what());
        const QString text = QString::fromUtf8(error.what());
        QVERIFY2(text.startsWith("The answer from " + m_service->base_url()), qPrintable(text));
        // The text before the first array takes 11 bytes, so that bracket is at offset 11 and
        // opens level 2. Level 65 opens 63 brackets later, at offset 74. Both refused rows expect
        // this same offset, so the check has to stop at the first bracket that goes too deep.
        QVERIFY2(
            text.endsWith(QStringLiteral("/v1/Unit/Get is not accepted: JSON nested deeper than 64 levels "
                                         "(at byte %1)")
                              .arg(11 + 63)),
            qPrintable(text));
    }
    QCOMPARE(m_service->journal().size(), size_t(1));
}

// JSON has no form for these three values, and nlohmann::json writes them as null, so without a
// check the server would receive a cost of null.
void ApiClientTest::nonFinitePayloadIsRefusedBeforeSending_data() {
    QTest::addColumn<double>("number");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
}

void ApiClientTest::nonFinitePayloadIsRefusedBeforeSending() {
    QFETCH(double, number);
    FakeTime time;
    ApiClient client(m_service->base_url(), QVariant(), time.timing());
    OrderedJson operations = OrderedJson::array();
    operations.push_back({{"document_id", 1}, {"item_id", 2}, {"quantity", 1.0}, {"cost", number}});
    try {
        client.post_json("/v1/PurchaseOperation/Add", operations);
        QFAIL("a non-finite number must not be sent");
    } catch (const ApiPayloadError& error) {
        // The message has to give the place of the bad number as a JSON pointer: element 0 of the
        // array, then its member cost.
        QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("/0/cost")), error.what());
    }
    QCOMPARE(m_service->journal().size(), size_t(0));
}

namespace {

// libcurl prints the body to standard output when it has no write callback, and treats a return
// value other than the number of bytes offered as a failed transfer.
size_t ignore_body(char*, size_t size, size_t count, void*) {
    return size * count;
}

// A transfer that trusts exactly `ca_file`: proves the service serves HTTPS properly.
CURLcode post_trusting(const std::string& url, const std::string& ca_file) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Setting this field also turns the transfer into a POST. libcurl keeps only the pointer, so
    // the text must live until the transfer ends, as a literal does.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ignore_body);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return code;
}

} // namespace

void ApiClientTest::untrustedCertificateIsRefused() {
    // Declared before the server, so it is destroyed after it and the certificate files outlast
    // the server that was given them.
    taldor::testing::TempFolder folder;
    const QString cert = folder.file(QStringLiteral("cert.pem"));
    const QString key = folder.file(QStringLiteral("key.pem"));
    QVERIFY(taldor::testing::write_self_signed_certificate(cert, key));
    taldor::testing::KolvexLocalOptions options;
    options.tls_cert = cert;
    options.tls_key = key;
    KolvexLocal https(options);
    QVERIFY2(https.is_running(), qPrintable(https.error()));
    QVERIFY(https.base_url().startsWith(QStringLiteral("https://127.0.0.1:")));
    // The control run: the same server and certificate work for a transfer that trusts them. The
    // refusal below must then come from missing trust and not from a broken server.
    QCOMPARE(post_trusting(https.base_url().toStdString() + "/v1/Unit/Get", cert.toStdString()), CURLE_OK);
    // Removes the request of the control run, so that the count at the end covers the client
    // alone.
    https.clear_journal();

    FakeTime time;
    ApiClient client(https.base_url(), QVariant(), time.timing());
    try {
        client.post_json("/v1/Unit/Get", OrderedJson::object());
        QFAIL("a self-signed certificate must be refused");
    } catch (const ApiConnectionError& error) {
        const QString text = QString::fromUtf8(error.what());
        QVERIFY2(text.contains(QStringLiteral("127.0.0.1")), error.what());
        QVERIFY2(text.contains(QStringLiteral("certificate"), Qt::CaseInsensitive), error.what());
    }
    QCOMPARE(https.journal().size(), size_t(0)); // refused before any request reached it
    QVERIFY(time.sleeps.empty());                // and not tried again
}

// Qt needs the .moc include that follows because the Q_OBJECT class is defined in a .cpp file;
// without it the class would lack its meta-object code and fail to link.
TALDOR_REGISTER_TEST(ApiClientTest);
#include "api_client_test.moc"
