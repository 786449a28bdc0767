#include "connection_drop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace kolvex {

namespace {

int port_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

int cut_handshake(SSL* ssl, int* alert, void* resets) {
    if (!static_cast<HandshakeResets*>(resets)->take()) {
        return SSL_CLIENT_HELLO_SUCCESS;
    }
    abort_connection(SSL_get_fd(ssl));
    *alert = SSL_AD_HANDSHAKE_FAILURE;
    return SSL_CLIENT_HELLO_ERROR;
}

} // namespace

void abort_connection(int fd) {
    linger abort_on_close{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    shutdown(fd, SHUT_RDWR);
}

// The HTTP library does not hand its sockets to request handlers, so the connection is found
// among the process's descriptors by its two ports.
bool drop_connection(int local_port, int peer_port) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const int highest = limit.rlim_cur > 65536 ? 65536 : static_cast<int>(limit.rlim_cur);
    for (int fd = 3; fd < highest; ++fd) {
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t local_size = sizeof local;
        socklen_t peer_size = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) {
            continue;
        }
        if (port_of(local) == local_port && port_of(peer) == peer_port) {
            abort_connection(fd);
            return true;
        }
    }
    return false;
}

bool HandshakeResets::take() {
    int pending = m_pending.load();
    while (pending > 0) {
        if (m_pending.compare_exchange_weak(pending, pending - 1)) {
            ++m_done;
            return true;
        }
    }
    return false;
}

// The HTTP library does its TLS handshakes itself; the hook is OpenSSL's callback for the
// client's hello, which sees the connection before any byte of the answer is written.
void install_handshake_resets(SSL_CTX* ssl_context, HandshakeResets& resets) {
    SSL_CTX_set_client_hello_cb(ssl_context, cut_handshake, &resets);
}

} // namespace kolvex
