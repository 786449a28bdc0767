#pragma once

#include <httplib.h>
#include <string>
#include <thread>

namespace taldor::testing {

// An HTTP server on a free loopback port for the life of the object; the test sets its routes
// (or a mount point) through server() before the first request.
class LoopbackServer {
public:
    LoopbackServer() {
        m_server.set_tcp_nodelay(true); // no 40 ms wait for delayed acknowledgements
        // Bound and listening from here: requests wait in the backlog until the loop accepts them.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~LoopbackServer() {
        m_server.stop();
        m_thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return m_server; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace taldor::testing
