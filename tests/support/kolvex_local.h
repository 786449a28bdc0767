#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>

namespace taldor::testing {

struct KolvexLocalOptions {
    bool demo = false;
    QString state_file;
    QString tls_cert; // with tls_key: serve HTTPS
    QString tls_key;
    QStringList extra_arguments; // such as "--rate-limit=5/2"
};

// Runs the project's kolvex-local on a free loopback port for one test and stops it at the end.
// The executable is looked up in $TALDOR_BIN_DIR, else in ../bin beside the test executable.
// Control calls fail with std::runtime_error (which fails the running test).
class KolvexLocal {
public:
    explicit KolvexLocal(const KolvexLocalOptions& options = {});
    ~KolvexLocal();
    KolvexLocal(const KolvexLocal&) = delete;
    KolvexLocal& operator=(const KolvexLocal&) = delete;

    bool is_running() const { return m_port > 0; }
    // Why it did not start, with what it printed.
    QString error() const { return m_error; }
    // "http://127.0.0.1:PORT" (https for a TLS service).
    QString base_url() const { return m_base_url; }
    int port() const { return m_port; }
    // Everything the service printed so far (the address line and one line per request).
    QString output() const;

    // The journal of API requests, oldest first; only those of `path` when given. Each entry has
    // seq, t (seconds since the service started, monotonic), time, method, path, body (the
    // decoded JSON, or the text when it was not JSON), body_text (the body as sent, keys in
    // their order), status and, when one applied, fault.
    nlohmann::json journal(const QString& path = QString()) const;
    void clear_journal() const;
    // Scripts a fault for the next requests of a path; see tools/kolvex-local/control.h for the
    // members (path, count, after, status, body, raw_body, invalid_json, delay_ms,
    // answer_delay_ms, drop, run_handler, retry_after, step_answer, mutate with value).
    void add_fault(const nlohmann::json& fault) const;
    void clear_faults() const;
    // Back to the data it started with; journal, faults and rate window cleared.
    void reset() const;
    nlohmann::json state() const;
    void set_state(const nlohmann::json& state) const;

    // One control call: GET or POST of `path` ("/__control/..."); gives the answer's `result`.
    nlohmann::json control(const char* method, const QString& path,
                           const nlohmann::json& body = nlohmann::json()) const;

    void stop();

    static QString executable();

private:
    std::unique_ptr<QProcess> m_process;
    QTemporaryDir m_dir;
    QString m_base_url;
    QString m_error;
    int m_port = 0;
};

// A loopback port that refuses every connection for as long as this object lives: the socket is
// bound but never listens, so no other process can take the port meanwhile (unlike a port that
// was found free and let go). For tests of a service that is not there.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    bool is_held() const { return m_port > 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT".
    QString base_url() const;

private:
    int m_socket = -1;
    int m_port = 0;
};

// Writes a fresh self-signed certificate for 127.0.0.1 and localhost and its private key (PEM).
// Returns false when OpenSSL failed.
bool write_self_signed_certificate(const QString& cert_path, const QString& key_path);

} // namespace taldor::testing
