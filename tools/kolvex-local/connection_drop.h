#pragma once

#include <atomic>

struct ssl_ctx_st; // OpenSSL's SSL_CTX

namespace kolvex {

// Shuts down the accepted TCP connection whose local and peer ports are these, so the client
// sees the connection close without an answer. Returns false when no such socket was found.
bool drop_connection(int local_port, int peer_port);

// Shuts down the connected socket `fd` so that closing it resets the connection.
void abort_connection(int fd);

// Scripted resets of TLS handshakes: the next `count` connections are cut as soon as the
// client's hello arrives, before any HTTP request can be sent on them. Thread-safe.
class HandshakeResets {
public:
    void schedule(int count) { m_pending = count; }
    void clear() {
        m_pending = 0;
        m_done = 0;
    }
    int pending() const { return m_pending; }
    int done() const { return m_done; }
    // Takes one scheduled reset, if any.
    bool take();

private:
    std::atomic<int> m_pending{0};
    std::atomic<int> m_done{0};
};

// Makes the TLS context of the HTTPS server cut the handshakes that `resets` schedules;
// `resets` must outlive the context.
void install_handshake_resets(ssl_ctx_st* ssl_context, HandshakeResets& resets);

} // namespace kolvex
