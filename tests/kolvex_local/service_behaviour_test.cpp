/*
 * Starts kolvex-local, sends it requests and compares the answers with what the service recorded:
 * its output, its journal and its state. Most tests go through KolvexFixture, whose client exists
 * only after start() has succeeded, so start() is checked before the first post. Each test runs a
 * service of its own, so journal positions and document counts begin at zero. The fake clock is
 * handed to the client alone; the service keeps running in real time.
 */
#include "kolvex_client.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

using namespace taldor;
using taldor::testing::KolvexFixture;
using taldor::testing::KolvexLocal;
using taldor::testing::KolvexLocalOptions;
using taldor::testing::TempFolder;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

class ServiceBehaviourTest : public QObject {
    Q_OBJECT

private slots:
    void printsItsAddressFirstThenOneLinePerRequest();
    void rateLimitAnswers429WithRetryAfter();
    void stateFileKeepsChangesAcrossRestarts();
    void journalFaultsAndReset();
    void faultsThatDoTheWorkFirst();
    void handshakeResetsCutTheNextTlsConnections();
};

// Lines are checked by position, so a message printed before the address, or between the two
// requests, fails the test.
void ServiceBehaviourTest::printsItsAddressFirstThenOneLinePerRequest() {
    KolvexFixture kolvex;
    QVERIFY2(kolvex.start(), qPrintable(kolvex.service->error()));
    kolvex.post("/v1/Unit/Get");
    kolvex.post("/v1/Stock/Get");
    // Skipping empty parts keeps the final line break from adding an empty line to the list.
    QStringList lines = kolvex.service->output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines[0], QStringLiteral("Listening on ") + kolvex.service->base_url());
    // The \b keeps 200 from matching the beginning of a longer number.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(POST /v1/Unit/Get 200\b)")).match(lines[1]).hasMatch(),
             qPrintable(lines[1]));
    QVERIFY2(lines[2].contains(QStringLiteral("POST /v1/Stock/Get 200")), qPrintable(lines[2]));
}

void ServiceBehaviourTest::rateLimitAnswers429WithRetryAfter() {
    KolvexLocalOptions options;
    options.extra_arguments = {QStringLiteral("--rate-limit=3/60")};
    KolvexFixture kolvex;
    QVERIFY2(kolvex.start(options), qPrintable(kolvex.service->error()));
    for (int i = 0; i < 3; ++i) {
        kolvex.post("/v1/Unit/Get");
    }
    // The three admitted requests may have left spacing waits of their own; clearing them makes
    // the positions below belong to the fourth request.
    kolvex.time.sleeps.clear();
    try {
        kolvex.post("/v1/Unit/Get");
        QFAIL("the fourth request within a minute must be refused");
    } catch (const ApiHttpError& error) {
        QCOMPARE(error.status(), 429);
    }
    const Json journal = kolvex.service->journal();
    QCOMPARE(journal.size(), size_t(7)); // 3 admitted, then the refused one and its 3 retries
    // Entries 0 to 2 were admitted, 3 to 6 must all be refused. The client's waits pass on its
    // fake clock only, so hardly any real time goes by and the service still counts the same three
    // requests at each retry.
    for (size_t i = 3; i < journal.size(); ++i) {
        JSON_COMPARE(journal[i]["status"], Json(429));
    }
    // The client waited as the service asked: about a minute each time, not its own back-off
    // (the first wait is the client's own half second between two requests).
    QCOMPARE(kolvex.time.sleeps.size(), size_t(4));
    // The size check above must come first, as begin() + 1 needs an element to skip. The wait may
    // be under 60 because part of the window has already passed when the request is refused.
    for (double wait : std::vector<double>(kolvex.time.sleeps.begin() + 1, kolvex.time.sleeps.end())) {
        QVERIFY2(wait >= 50 && wait <= 60, qPrintable(QString::number(wait)));
    }
}

void ServiceBehaviourTest::stateFileKeepsChangesAcrossRestarts() {
    TempFolder folder;
    KolvexLocalOptions options;
    options.demo = true;
    options.state_file = folder.file(QStringLiteral("state.json"));
    long long document = 0;
    size_t items = 0;
    {
        // The block ends this fixture, and with it the first service, before the file is read and
        // a second service is started on it.
        KolvexFixture kolvex;
        QVERIFY2(kolvex.start(options), qPrintable(kolvex.service->error()));
        document = kolvex.result_of("/v1/DocPurchase/Add", {{"partner_id", 1}, {"stock_id", 1}})["new_id"];
        // The count comes from the running service, so the test needs no knowledge of how many
        // items the demo data holds.
        items = kolvex.service->state()["items"].size();
    }
    const Json saved = Json::parse(folder.read(QStringLiteral("state.json")).toStdString());
    QCOMPARE(saved["items"].size(), items);

    // Started again on the same file (demo data is only the seed of a new file).
    KolvexFixture again;
    QVERIFY2(again.start(options), qPrintable(again.service->error()));
    const Json documents = again.service->state()["purchase_docs"];
    // The document is looked up by its id, so other documents in the state do not matter. Its
    // presence shows that the second start loaded the file and did not seed it afresh.
    QVERIFY2(
        std::any_of(documents.begin(), documents.end(), [&](const Json& d) { return d["id"] == document; }),
        documents.dump().c_str());
}

void ServiceBehaviourTest::journalFaultsAndReset() {
    KolvexFixture kolvex;
    QVERIFY2(kolvex.start(), qPrintable(kolvex.service->error()));
    // The scripted body replaces the real answer for two requests. It is an empty list, while the
    // real handler returns one partner, so the third request shows that the count ran out.
    kolvex.service->add_fault(
        {{"path", "/v1/Partner/Get"}, {"count", 2}, {"body", {{"ok", true}, {"result", Json::array()}}}});
    JSON_COMPARE(kolvex.post("/v1/Partner/Get")["result"], Json::array());
    JSON_COMPARE(kolvex.post("/v1/Partner/Get")["result"], Json::array());
    QCOMPARE(kolvex.post("/v1/Partner/Get")["result"].size(), size_t(1)); // faults used up

    kolvex.result_of("/v1/DocPurchase/Add", {{"partner_id", 1}, {"stock_id", 1}});
    const Json journal = kolvex.service->journal();
    // Three Partner/Get requests and one Add. The add_fault call made on the way is not in the
    // journal.
    QCOMPARE(journal.size(), size_t(4));
    QVERIFY(journal[0].contains("fault"));
    QVERIFY(!journal[2].contains("fault"));
    JSON_COMPARE(journal[3]["body"], Json({{"partner_id", 1}, {"stock_id", 1}}));
    // Entries must be in time order; equal times are allowed, since two requests can fall on the
    // same clock reading.
    for (size_t i = 1; i < journal.size(); ++i) {
        QVERIFY(journal[i]["t"].get<double>() >= journal[i - 1]["t"].get<double>());
    }
    QCOMPARE(kolvex.service->journal(QStringLiteral("/v1/Partner/Get")).size(), size_t(3));

    kolvex.service->reset();
    QCOMPARE(kolvex.service->journal().size(), size_t(0));
    // The document added above must be gone, so reset() clears the state as well as the journal.
    QCOMPARE(kolvex.service->state()["purchase_docs"].size(), size_t(0));

    // Unknown paths and malformed faults are refused.
    QVERIFY_THROWS_EXCEPTION(ApiHttpError, kolvex.post("/v1/No/Such"));
    // The two refusals surface differently: the client throws ApiHttpError for an unknown path,
    // the control call a std::runtime_error for a fault path without its leading slash.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, kolvex.service->add_fault({{"path", "no-slash"}}));
}

void ServiceBehaviourTest::faultsThatDoTheWorkFirst() {
    KolvexFixture kolvex;
    QVERIFY2(kolvex.start(), qPrintable(kolvex.service->error()));
    const OrderedJson document = {{"partner_id", 1}, {"stock_id", 1}};
    // Asks the service for its state on every call, so each check below sees the current count.
    const auto documents = [&kolvex] { return kolvex.service->state()["purchase_docs"].size(); };

    // a status with run_handler: the document is created, the answer is the scripted one
    kolvex.service->add_fault({{"path", "/v1/DocPurchase/Add"}, {"status", 500}, {"run_handler", true}});
    QVERIFY_THROWS_EXCEPTION(ApiHttpError, kolvex.post("/v1/DocPurchase/Add", document));
    // Exactly one document, although the client saw a failure: the handler ran once and the Add
    // was not sent again.
    QCOMPARE(documents(), size_t(1));
    kolvex.service->add_fault(
        {{"path", "/v1/DocPurchase/Add"}, {"invalid_json", true}, {"run_handler", true}});
    QVERIFY_THROWS_EXCEPTION(ApiJsonError, kolvex.post("/v1/DocPurchase/Add", document));
    QCOMPARE(documents(), size_t(2));
    // without run_handler nothing is done
    kolvex.service->add_fault({{"path", "/v1/DocPurchase/Add"}, {"status", 500}});
    QVERIFY_THROWS_EXCEPTION(ApiHttpError, kolvex.post("/v1/DocPurchase/Add", document));
    // The count stays at 2, which shows that run_handler made the difference in the two cases
    // before.
    QCOMPARE(documents(), size_t(2));

    // answer_delay_ms: the work is done at once, the answer comes after the client gave up
    kolvex.service->add_fault({{"path", "/v1/DocPurchase/Add"}, {"answer_delay_ms", 2000}});
    // The limit of 0.5 seconds is shorter than the delay of 2000 ms, so the client gives up while
    // the third document already exists.
    QVERIFY_THROWS_EXCEPTION(ApiTimeoutError, kolvex.client->post_json("/v1/DocPurchase/Add", document, 0.5));
    QCOMPARE(documents(), size_t(3));
    // The journal entry has a null status until the answer goes out, so the test polls for it in
    // real time before reading the number; get<int>() on null would throw.
    const auto answered = [&kolvex] { return !kolvex.service->journal().back()["status"].is_null(); };
    QTRY_VERIFY_WITH_TIMEOUT(answered(), 10000);
    QCOMPARE(kolvex.service->journal().back()["status"].get<int>(), 200);
}

void ServiceBehaviourTest::handshakeResetsCutTheNextTlsConnections() {
    const QString resets = QStringLiteral("/__control/handshake_resets");
    KolvexLocal plain;
    QVERIFY2(plain.is_running(), qPrintable(plain.error()));
    // A service started without a certificate has no handshake to cut, so it refuses the request.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, plain.control("POST", resets, {{"count", 1}}));

    TempFolder folder;
    KolvexLocalOptions options;
    options.tls_cert = folder.file(QStringLiteral("cert.pem"));
    options.tls_key = folder.file(QStringLiteral("key.pem"));
    // Both files must be written before the service is constructed with their paths.
    QVERIFY(taldor::testing::write_self_signed_certificate(options.tls_cert, options.tls_key));
    KolvexLocal https(options);
    QVERIFY2(https.is_running(), qPrintable(https.error()));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, https.control("POST", resets, {{"count", -1}}));
    JSON_COMPARE(https.control("POST", resets, {{"count", 2}}), Json({{"pending", 2}, {"done", 0}}));

    // Every control call opens a connection of its own: the next two are cut in the handshake.
    for (int cut = 0; cut < 2; ++cut) {
        // Each pass uses up one pending reset. The health call itself would succeed, so the error
        // can come only from the cut connection.
        try {
            https.control("GET", QStringLiteral("/__control/health"));
            QFAIL("the handshake must be cut");
        } catch (const std::runtime_error& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("SSL connect error")),
                     error.what());
        }
    }
    // This third connection gets through, and the two resets have moved from pending to done.
    JSON_COMPARE(https.control("GET", resets), Json({{"pending", 0}, {"done", 2}}));
    QCOMPARE(https.journal().size(), size_t(0));

    https.reset();
    // reset() also zeroes the done count, which stood at 2 before.
    JSON_COMPARE(https.control("GET", resets), Json({{"pending", 0}, {"done", 0}}));
}

TALDOR_REGISTER_TEST(ServiceBehaviourTest);
#include "service_behaviour_test.moc"
