// The libcurl fetcher against a loopback server: the body, "not found" for 404 and 403, other
// failures, and a body over the limit cut off whether or not the server announces its length.
#include "support/test_registry.h"
#include "tuf_loopback_server.h"
#include "update/tuf/curl_fetcher.h"
#include "update/tuf/errors.h"

#include <QtTest>

using namespace taldor::tuf;
using taldor::testing::LoopbackServer;

namespace {

// 1 << 20 is 1048576 bytes, far above the 1000-byte limit that the "/big" row sets.
constexpr std::size_t BIG = 1 << 20;

void serve_routes(httplib::Server& server) {
    server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("hello", "application/json");
    });
    server.Get("/missing",
               [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    server.Get("/forbidden",
               [](const httplib::Request&, httplib::Response& response) { response.status = 403; });
    server.Get("/broken",
               [](const httplib::Request&, httplib::Response& response) { response.status = 500; });
    // The redirect target is the "/hello" route, so the row for this path can expect that route's
    // body only if the fetcher follows the redirect.
    server.Get("/moved",
               [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/hello"); });
    // set_content knows the whole body beforehand, so the server sends its length in the headers
    // and the fetcher can refuse it early.
    server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(BIG, 'x'), "application/octet-stream");
    });
    // No Content-Length: the fetcher has to stop while reading.
    server.Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        // The provider never marks the sink as done, so the body goes on until a write fails
        // because the client has hung up. With the limit of 100000, 24 chunks make 98304 bytes and
        // still fit, and the 25th makes 102400. A fetcher without a limit while reading would not
        // come back from this route.
        response.set_chunked_content_provider("application/octet-stream",
                                              [](std::size_t, httplib::DataSink& sink) {
                                                  const std::string chunk(4096, 'y');
                                                  return sink.write(chunk.data(), chunk.size());
                                              });
    });
}

} // namespace

class TufCurlFetcherTest : public QObject {
    Q_OBJECT

private slots:
    void tellsFailuresApart_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qulonglong>("max_length");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("failure"); // -1: no failure
        // The limit equals the length of "hello", so a body of exactly max_length bytes has to
        // pass. The "one byte over" row asks for the same body with a limit of 4 and is refused.
        QTest::newRow("body") << "/hello" << qulonglong(5) << "hello" << -1;
        QTest::newRow("redirect followed") << "/moved" << qulonglong(100) << "hello" << -1;
        // In failure rows the body column is only a placeholder, because the catch branch compares
        // nothing but the failure.
        QTest::newRow("404") << "/missing" << qulonglong(100) << "" << int(DownloadFailure::NotFound);
        QTest::newRow("403") << "/forbidden" << qulonglong(100) << "" << int(DownloadFailure::NotFound);
        QTest::newRow("500") << "/broken" << qulonglong(100) << "" << int(DownloadFailure::Other);
        QTest::newRow("one byte over") << "/hello" << qulonglong(4) << "" << int(DownloadFailure::TooLong);
        QTest::newRow("announced length over")
            << "/big" << qulonglong(1000) << "" << int(DownloadFailure::TooLong);
        QTest::newRow("endless body")
            << "/endless" << qulonglong(100000) << "" << int(DownloadFailure::TooLong);
    }

    void tellsFailuresApart() {
        QFETCH(QString, path);
        QFETCH(qulonglong, max_length);
        QFETCH(QString, body);
        QFETCH(int, failure);
        LoopbackServer server;
        // The server already listens once it is constructed, so the routes have to be in place
        // before fetch sends its request.
        serve_routes(server.server());
        CurlFetcher fetcher;
        try {
            const std::string bytes = fetcher.fetch(server.url(path.toStdString()), max_length);
            // Reached only when fetch returned. A row that expects a failure stops here, because
            // its value differs from -1.
            QCOMPARE(-1, failure);
            QCOMPARE(QString::fromStdString(bytes), body);
        } catch (const DownloadError& error) {
            // A row that expects a body fails here if the fetch throws, since -1 matches no
            // failure kind.
            QCOMPARE(int(error.failure()), failure);
        }
    }

    void refusesUnreachableServer() {
        CurlFetcher fetcher;
        // Port 1 on loopback: nothing listens there.
        try {
            fetcher.fetch("http://127.0.0.1:1/timestamp.json", 100);
            // QFAIL does not raise a DownloadError, so the handler below can't turn a wrongly
            // successful fetch into a pass.
            QFAIL("a fetch from a closed port succeeded");
        } catch (const DownloadError& error) {
            QCOMPARE(int(error.failure()), int(DownloadFailure::Other));
        }
    }
};

TALDOR_REGISTER_TEST(TufCurlFetcherTest);
#include "tuf_curl_fetcher_test.moc"
