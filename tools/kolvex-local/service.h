#pragma once

#include "connection_drop.h"
#include "control.h"
#include "endpoints.h"
#include "options.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kolvex {

// The HTTP side of the service: the API under /v1/, the control API under /__control/, the
// request log, the journal, scripted faults and the optional rate limit.
class Service {
public:
    Service(const Options& options, Json initial_state);
    ~Service();

    // Binds 127.0.0.1 (and the TLS files); false with `error` when that fails.
    bool bind(std::string& error);
    std::string address() const;
    // Serves until stop(); blocks.
    void serve();
    void stop();
    // Writes the state file, when there is one.
    void save();

private:
    void handle_api(const httplib::Request& request, httplib::Response& response);
    void add_control_routes();
    Json handshake_resets_status() const;
    bool apply_fault_to_step(const std::string& path, const Json& key, Json& step_answer);
    void log_request(const httplib::Request& request, int status, double started, const std::string& note);
    void save_locked();

    Options m_options;
    Json m_initial_state;
    Shop m_shop;
    EndpointTable m_endpoints;
    FaultBook m_faults;
    Journal m_journal;
    RateWindow m_rate;
    HandshakeResets m_handshake_resets;
    std::mutex m_mutex; // guards the shop, faults, journal and rate window
    std::mutex m_log_mutex;
    std::unique_ptr<httplib::Server> m_server;
    // The control API's POST routes by path, for requests without a body (see add_control_routes).
    std::map<std::string, std::function<void(const httplib::Request&, httplib::Response&)>> m_control_posts;
    int m_port = 0;
};

} // namespace kolvex
