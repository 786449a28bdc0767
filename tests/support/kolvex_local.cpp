/*
 * Starts a kolvex-local process for a test, learns its address from the text it prints, and drives
 * it through HTTP calls made with libcurl. The constructor ends with either a port above zero or
 * an error text, and is_running() looks at the port alone, so control() refuses to work after a
 * failed start or after stop(). The journal, fault, reset and state methods are thin wrappers
 * around control(), which reports failures as exceptions. RefusingPort stands apart: it holds a
 * bound loopback socket for tests that need a connection to fail.
 */
#include "kolvex_local.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace taldor::testing {

namespace {

// curl may hand over one answer in several pieces, so each piece is appended. Returning the full
// byte count tells curl that everything was taken; another number would abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

} // namespace

// An unset variable and an empty one both lead to the fallback: a test executable in /b/tests
// gives /b/tests/../bin/kolvex-local.
QString KolvexLocal::executable() {
    QString dir = qEnvironmentVariable("TALDOR_BIN_DIR");
    if (dir.isEmpty()) {
        dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin"));
    }
    return QDir(dir).filePath(QStringLiteral("kolvex-local"));
}

KolvexLocal::KolvexLocal(const KolvexLocalOptions& options) : m_process(std::make_unique<QProcess>()) {
    // Port 0 leaves the choice of a free port to the service, so the real number has to be read
    // from its output below.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
    if (options.demo) {
        arguments << QStringLiteral("--demo");
    }
    if (!options.state_file.isEmpty()) {
        arguments << QStringLiteral("--state") << options.state_file;
    }
    // The certificate decides: a key given without one is not passed on.
    if (!options.tls_cert.isEmpty()) {
        arguments << QStringLiteral("--tls-cert") << options.tls_cert << QStringLiteral("--tls-key")
                  << options.tls_key;
    }
    arguments << options.extra_arguments;

    // Output goes to a file rather than a pipe, so a chatty service never blocks on a full pipe
    // while the test is busy in a blocking call.
    const QString output_path = m_dir.filePath(QStringLiteral("kolvex-local.out"));
    m_process->setStandardOutputFile(output_path);
    // Errors are kept in a file of their own, so the search for the address sees standard output
    // only.
    m_process->setStandardErrorFile(m_dir.filePath(QStringLiteral("kolvex-local.err")));
#ifdef Q_OS_LINUX
    // The service ends with the test process, even when that one is killed.
    m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    m_process->start(executable(), arguments);
    if (!m_process->waitForStarted(10000)) {
        // m_port is still 0 here, which is how is_running() reports the failed start.
        m_error = QStringLiteral("Cannot start %1: %2").arg(executable(), m_process->errorString());
        return;
    }
    static const QRegularExpression address(QStringLiteral(R"((https?)://127\.0\.0\.1:(\d+))"));
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        const QRegularExpressionMatch match = address.match(output());
        if (match.hasMatch()) {
            m_base_url = match.captured(0);
            m_port = match.captured(2).toInt();
            return;
        }
        if (m_process->state() == QProcess::NotRunning) {
            break;
        }
        QThread::msleep(10);
    }
    QFile errors(m_dir.filePath(QStringLiteral("kolvex-local.err")));
    errors.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("kolvex-local did not report its address: %1 %2")
                  .arg(output(), QString::fromUtf8(errors.readAll()));
    // The process may still be alive without having named an address, so it is ended here instead
    // of lingering until the destructor.
    stop();
}

KolvexLocal::~KolvexLocal() {
    stop();
}

// Opens the file anew on each call, so it can be used while the service is still writing. A file
// that cannot be opened counts as no output.
QString KolvexLocal::output() const {
    QFile file(m_dir.filePath(QStringLiteral("kolvex-local.out")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Asks the process to end, waits up to 10 seconds, then kills it. Calling it again does no harm:
// with no process running, only the port is reset.
void KolvexLocal::stop() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_port = 0;
}

nlohmann::json KolvexLocal::control(const char* method, const QString& path,
                                    const nlohmann::json& body) const {
    if (!is_running()) {
        throw std::runtime_error("kolvex-local is not running: " + m_error.toStdString());
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        throw std::runtime_error("curl_easy_init failed");
    }
    const std::string url = QString(m_base_url + path).toStdString();
    // curl keeps just a pointer to the POST body, so this string must live until
    // curl_easy_perform() has returned.
    const std::string payload = body.is_null() ? std::string() : body.dump();
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Test plumbing on loopback only: the control calls of a TLS service skip verification.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    // Any other method goes out as curl's default, a GET, and the body is not sent.
    if (std::string(method) == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    }
    const CURLcode code = curl_easy_perform(curl);
    // The status has to be read before the cleanup frees the handle. Both come before the checks
    // that throw, so a failed call releases its handle and headers too.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        throw std::runtime_error("Control call " + url + " failed: " + curl_easy_strerror(code));
    }
    // Parsing without exceptions turns bad JSON into a discarded value, which is not an object, so
    // the check below reports it with the raw answer. An accepted answer looks like {"ok": true,
    // "result": []} and yields the [].
    const nlohmann::json decoded = nlohmann::json::parse(answer, nullptr, false);
    if (status != 200 || !decoded.is_object() || decoded.value("ok", false) != true) {
        throw std::runtime_error("Control call " + url + " answered " + std::to_string(status) + ": " +
                                 answer);
    }
    return decoded["result"];
}

nlohmann::json KolvexLocal::journal(const QString& path) const {
    QString query;
    if (!path.isEmpty()) {
        // Encoding keeps characters such as & or ? in the path from being read as part of the
        // query: "/a&b" is sent as "%2Fa%26b".
        query = QStringLiteral("?path=") + QString::fromUtf8(QUrl::toPercentEncoding(path));
    }
    return control("GET", QStringLiteral("/__control/journal") + query);
}

void KolvexLocal::clear_journal() const {
    control("POST", QStringLiteral("/__control/journal/clear"), nlohmann::json::object());
}

void KolvexLocal::add_fault(const nlohmann::json& fault) const {
    control("POST", QStringLiteral("/__control/faults"), fault);
}

void KolvexLocal::clear_faults() const {
    control("POST", QStringLiteral("/__control/faults/clear"), nlohmann::json::object());
}

void KolvexLocal::reset() const {
    control("POST", QStringLiteral("/__control/reset"), nlohmann::json::object());
}

nlohmann::json KolvexLocal::state() const {
    return control("GET", QStringLiteral("/__control/state"));
}

void KolvexLocal::set_state(const nlohmann::json& state) const {
    control("POST", QStringLiteral("/__control/state"), state);
}

RefusingPort::RefusingPort() : m_socket(socket(AF_INET, SOCK_STREAM, 0)) {
    if (m_socket < 0) {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in `address` is still 0, so bind() picks a free one and getsockname() writes its
    // number back. If either call fails, m_port stays 0 and is_held() is false.
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        m_port = ntohs(address.sin_port);
    }
}

RefusingPort::~RefusingPort() {
    // The socket is -1 when it could not be created; otherwise closing it gives the port back.
    if (m_socket >= 0) {
        close(m_socket);
    }
}

QString RefusingPort::base_url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

} // namespace taldor::testing
