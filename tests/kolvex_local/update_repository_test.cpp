/*
 * Fetches paths over HTTP from a kolvex-local started with --updates on a temporary folder, and
 * checks that files inside it are served byte for byte while paths leading elsewhere get 404.
 * initTestCase builds the folder, its links and the service once, and the rows of servesFiles
 * share them. get() sends each path exactly as written, so the service itself has to deal with the
 * ".." steps. The last test runs a second service without the option.
 */
#include "support/kolvex_local.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <curl/curl.h>
#include <memory>

using namespace taldor::testing;

// kolvex-local serving a folder as a static update repository under /updates/.
class UpdateRepositoryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void servesFiles_data();
    void servesFiles();
    void notServedWithoutTheOption();

private:
    // Members are destroyed in reverse order, so the service goes before the folders it reads and
    // the link targets outlive the folder with the links.
    std::unique_ptr<TempFolder> m_outside;
    std::unique_ptr<TempFolder> m_repository;
    std::unique_ptr<KolvexLocal> m_service;
};

namespace {

struct Reply {
    // Stays 0 when the transfer fails, which matches no expected status, so a dead service cannot
    // pass for a 404.
    long status = 0;
    QByteArray body;
    QByteArray headers;
};

// A GET of exactly `path` (no normalising of "..").
Reply get(const QString& base_url, const QString& path) {
    Reply reply;
    // The handle is released by curl_easy_cleanup on return, whether the transfer worked or not.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    const QByteArray url = (base_url + path).toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
    // By default libcurl resolves dot segments itself: "/updates/../secret.txt" would leave here
    // as "/secret.txt" and the row would test another path.
    curl_easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 10000L);
    // The unary plus turns the lambda into a plain function pointer. curl_easy_setopt is variadic,
    // so it would not convert the closure object by itself.
    const auto collect = +[](char* data, size_t size, size_t count, void* target) {
        static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
        // libcurl takes any other count as a write error and aborts the transfer.
        return size * count;
    };
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
    // Header lines arrive one per call with their line ends, so the text collected here keeps each
    // "\r\n".
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply.headers);
    if (curl_easy_perform(curl.get()) == CURLE_OK) {
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    }
    return reply;
}

const QByteArray TIMESTAMP = R"({"signed": {"_type": "timestamp", "version": 7}})";
// Binary bytes with zeros inside: the gzip magic, then text.
const QByteArray ARCHIVE = QByteArray("\x1f\x8b\x08\x00", 4) + "archive" + QByteArray(1, '\0') + "bytes";

} // namespace

void UpdateRepositoryTest::initTestCase() {
    m_outside = std::make_unique<TempFolder>();
    // The content is the word that servesFiles searches for in every body.
    m_outside->write(QStringLiteral("secret.txt"), "secret");
    m_repository = std::make_unique<TempFolder>();
    QVERIFY(QDir(m_repository->path()).mkpath(QStringLiteral("metadata")));
    QVERIFY(QDir(m_repository->path()).mkpath(QStringLiteral("targets")));
    m_repository->write(QStringLiteral("metadata/timestamp.json"), TIMESTAMP);
    m_repository->write(QStringLiteral("targets/taldor-0.17.0.tar.gz"), ARCHIVE);
    // Of the three links, this one and the next lead out of the repository, to a file and to a
    // folder, and must give 404. The third stays inside and must be served.
    QVERIFY(QFile::link(m_outside->file(QStringLiteral("secret.txt")),
                        m_repository->file(QStringLiteral("leak.txt"))));
    QVERIFY(QFile::link(m_outside->path(), m_repository->file(QStringLiteral("outside"))));
    QVERIFY(QFile::link(m_repository->file(QStringLiteral("metadata/timestamp.json")),
                        m_repository->file(QStringLiteral("inside.json"))));
    KolvexLocalOptions options;
    options.extra_arguments = {QStringLiteral("--updates"), m_repository->path()};
    m_service = std::make_unique<KolvexLocal>(options);
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
}

void UpdateRepositoryTest::cleanupTestCase() {
    m_service.reset();
}

void UpdateRepositoryTest::servesFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("metadata") << "/updates/metadata/timestamp.json" << 200 << TIMESTAMP;
    QTest::newRow("binary target") << "/updates/targets/taldor-0.17.0.tar.gz" << 200 << ARCHIVE;
    QTest::newRow("link inside the folder") << "/updates/inside.json" << 200 << TIMESTAMP;
    QTest::newRow("missing file") << "/updates/metadata/2.root.json" << 404 << QByteArray();
    // A folder gives 404 and no listing, with or without the trailing slash of the next row.
    QTest::newRow("folder") << "/updates/metadata" << 404 << QByteArray();
    QTest::newRow("folder itself") << "/updates/" << 404 << QByteArray();
    QTest::newRow("dot dot") << "/updates/../secret.txt" << 404 << QByteArray();
    QTest::newRow("dot dot inside") << "/updates/metadata/../../secret.txt" << 404 << QByteArray();
    // %2e is an encoded dot, so the ".." appears only once the path is decoded.
    QTest::newRow("encoded dot dot") << "/updates/%2e%2e/secret.txt" << 404 << QByteArray();
    // After the prefix "/updates/" the rest is "/etc/passwd", an absolute path, which could
    // replace the repository folder if simply joined to it. The next row hides the same slashes as
    // %2F.
    QTest::newRow("absolute") << "/updates//etc/passwd" << 404 << QByteArray();
    QTest::newRow("encoded absolute") << "/updates/%2Fetc%2Fpasswd" << 404 << QByteArray();
    QTest::newRow("link to a file outside") << "/updates/leak.txt" << 404 << QByteArray();
    QTest::newRow("through a link to a folder outside")
        << "/updates/outside/secret.txt" << 404 << QByteArray();
}

void UpdateRepositoryTest::servesFiles() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const Reply reply = get(m_service->base_url(), path);
    QCOMPARE(reply.status, static_cast<long>(status));
    // Checked before the status is looked at, so a refusal that carries the file's text fails too.
    QVERIFY(!reply.body.contains("secret"));
    if (status == 200) {
        // QByteArray compares the full length, so the bytes after the zeros in ARCHIVE count as
        // well.
        QCOMPARE(reply.body, body);
        // Header names may come in any case, hence toLower(). The line end closes the number:
        // ARCHIVE has 4 + 7 + 1 + 5 = 17 bytes, and "17" must not match "170".
        QVERIFY2(reply.headers.toLower().contains(
                     QByteArray("content-length: " + QByteArray::number(body.size()) + "\r\n")),
                 reply.headers.constData());
    }
}

void UpdateRepositoryTest::notServedWithoutTheOption() {
    KolvexLocal plain;
    QVERIFY2(plain.is_running(), qPrintable(plain.error()));
    // The same path gives 200 in servesFiles, but here the service was started without --updates.
    QCOMPARE(get(plain.base_url(), QStringLiteral("/updates/metadata/timestamp.json")).status, 404L);
}

TALDOR_REGISTER_TEST(UpdateRepositoryTest);
#include "update_repository_test.moc"
