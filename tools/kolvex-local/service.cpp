/*
 * Serves the API over HTTP or HTTPS, with injected faults, a request journal and control routes
 * for tests. An API request is journaled and matched with a fault, then passes the method, rate
 * and path checks before its handler runs on the shop, and the answer may be altered on its way
 * out. m_mutex guards the shop, journal, faults and rate counter across server threads, and
 * m_log_mutex keeps printed lines whole. Construct, bind, then serve; serve blocks until another
 * thread calls stop.
 */
#include "service.h"

#include "connection_drop.h"
#include "state_file.h"
#include "static_files.h"

#include <cstdio>
#include <httplib.h>
#include <thread>

namespace kolvex {

namespace {

const char* const JSON_CONTENT_TYPE = "application/json";

// Texts in the shop or in a fault may hold invalid UTF-8; the replace handler writes a substitute
// character where dump would otherwise throw.
std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void send_json(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(dump(body), JSON_CONTENT_TYPE);
}

} // namespace

// Sets up the shop, the endpoints and the routes without opening a port. The completed starting
// state is kept beside the working shop so that a reset can return to it. Members are initialised
// in the order of their declaration, so m_initial_state must be declared before m_shop.
Service::Service(const Options& options, Json initial_state)
    : m_options(options), m_initial_state(Shop::completed(std::move(initial_state))), m_shop(m_initial_state),
      m_rate(options.rate_limit_requests, options.rate_limit_seconds) {
    m_endpoints = make_endpoint_table();
    add_batch_endpoint(m_endpoints, [this](const std::string& path, const Json& key, Json& step_answer) {
        return apply_fault_to_step(path, key, step_answer);
    });
    if (!m_options.tls_cert.empty()) {
        auto server =
            std::make_unique<httplib::SSLServer>(m_options.tls_cert.c_str(), m_options.tls_key.c_str());
        // With an unusable certificate or key there is no working TLS context to hook into. The
        // server object is kept all the same, and bind reports the problem.
        if (server->is_valid()) {
            install_handshake_resets(server->ssl_context(), m_handshake_resets);
        }
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    // The answer's head and body leave in separate writes: with Nagle's algorithm the body
    // waited for the client's delayed acknowledgement, 40 ms per request.
    m_server->set_tcp_nodelay(true);
    // Lets a client keep one connection for a long run of requests, closing it after 30 idle
    // seconds.
    m_server->set_keep_alive_max_count(100000);
    m_server->set_keep_alive_timeout(30);
    m_server->Post(R"(/v1/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        handle_api(request, response);
    });
    // GET goes the same way as POST so that it is journaled and can meet a fault; without one it
    // is answered with 405.
    m_server->Get(R"(/v1/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        handle_api(request, response);
    });
    if (!m_options.updates_dir.empty()) {
        m_server->Get(
            R"(/updates/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
                const double started = m_journal.seconds_since_start();
                // The captured group is the part after the prefix: "/updates/targets/a.bin" asks
                // for "targets/a.bin". These requests are logged but not journaled, and no faults
                // apply.
                const StaticFile file = read_static_file(m_options.updates_dir, request.matches[1].str());
                response.status = file.status;
                if (file.status == 200) {
                    response.set_content(file.content, file.content_type);
                } else {
                    response.set_content("Not Found", "text/plain");
                }
                log_request(request, response.status, started, "");
            });
    }
    add_control_routes();
}

Service::~Service() = default;

// Opens the listening socket on the loopback address without accepting requests yet. It must
// succeed before serve is called and before address gives a usable port.
bool Service::bind(std::string& error) {
    if (!m_server->is_valid()) {
        error = "Cannot serve HTTPS with " + m_options.tls_cert + " and " + m_options.tls_key;
        return false;
    }
    if (m_options.port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
    } else {
        // A failed fixed port is turned into -1, so one check below covers both ways of binding.
        m_port = m_server->bind_to_port("127.0.0.1", m_options.port) ? m_options.port : -1;
    }
    if (m_port <= 0) {
        error = "Cannot listen on 127.0.0.1:" + std::to_string(m_options.port);
        return false;
    }
    return true;
}

std::string Service::address() const {
    return std::string(m_options.tls_cert.empty() ? "http" : "https") +
           "://127.0.0.1:" + std::to_string(m_port);
}

void Service::serve() {
    m_server->listen_after_bind();
}

void Service::stop() {
    m_server->stop();
}

void Service::save() {
    std::lock_guard lock(m_mutex);
    save_locked();
}

// The caller must hold m_mutex; code that already holds it must call this and not save, which
// would lock it a second time. A failed write is printed and does not fail the request, and the
// shop keeps its change in memory.
void Service::save_locked() {
    if (m_options.state_file.empty()) {
        return;
    }
    std::string error;
    if (!save_state_file(m_options.state_file, m_shop.data(), error)) {
        // Here m_log_mutex is taken while m_mutex is held, so no code may take them in the
        // opposite order.
        std::lock_guard log_lock(m_log_mutex);
        std::fprintf(stderr, "%s\n", error.c_str());
    }
}

// Prints one line per request. The byte count is that of the request body, and started must come
// from the journal's clock, since the elapsed time is the difference.
void Service::log_request(const httplib::Request& request, int status, double started,
                          const std::string& note) {
    if (m_options.quiet) {
        return;
    }
    const double elapsed_ms = (m_journal.seconds_since_start() - started) * 1000.0;
    std::lock_guard lock(m_log_mutex);
    std::printf("%s %s %s %d %zuB %.1fms%s%s\n", iso_utc_now().c_str(), request.method.c_str(),
                request.path.c_str(), status, request.body.size(), elapsed_ms, note.empty() ? "" : " ",
                note.c_str());
    std::fflush(stdout);
}

// Lets a fault replace the answer of a single step within a batch. Returns true when step_answer
// was filled in. A complete step_answer in the fault takes precedence over one put together from
// its status and body.
bool Service::apply_fault_to_step(const std::string& path, const Json& key, Json& step_answer) {
    // Called by the batch endpoint, which already holds m_mutex.
    std::optional<Fault> fault = m_faults.take(path);
    if (!fault) {
        return false;
    }
    if (fault->step_answer) {
        step_answer = *fault->step_answer;
        return true;
    }
    // A fault that replaces nothing, such as a mere delay, has no effect on a step.
    if (!fault->replaces_answer()) {
        return false;
    }
    step_answer = Json::object();
    step_answer["key"] = key;
    step_answer["status"] = fault->status.value_or(200);
    step_answer["response"] = fault->body ? *fault->body : error_envelope("Injected fault");
    return true;
}

// Takes one API request from journal entry to answer. A fault can act at two points: before the
// handler, so that the shop stays unchanged, or after it when run_handler is set, so that the
// change is made and just the answer suffers.
void Service::handle_api(const httplib::Request& request, httplib::Response& response) {
    std::optional<Fault> fault;
    long long seq = 0;
    double started = 0.0;
    {
        // One lock covers the journal entry and the choice of the fault, so requests meet their
        // faults in the order in which they are journaled.
        std::lock_guard lock(m_mutex);
        started = m_journal.seconds_since_start();
        seq = m_journal.add(request.method, request.path, request.body);
        fault = m_faults.take(request.path);
    }
    const Json fault_note = fault ? fault->description : Json();
    // Closes the journal entry and logs the request. It locks m_mutex itself, so each path below
    // must release the lock before calling it.
    auto finish = [&](int status, const std::string& note) {
        {
            std::lock_guard lock(m_mutex);
            m_journal.finish(seq, status, fault_note);
        }
        log_request(request, status, started, note);
    };
    // Sleeps without the lock, so a delayed request does not hold up the others.
    if (fault && fault->delay_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
    }
    if (fault && fault->drop && !fault->run_handler) {
        drop_connection(request.local_port, request.remote_port);
        response.status = 500;
        // Status 0 in the journal marks a request that got no answer; the 500 above is set on a
        // response whose connection has been cut.
        finish(0, "(fault: connection dropped)");
        return;
    }
    // May be called only when there is a fault, because it dereferences it. A raw_body goes out
    // exactly as given, even if it is not valid JSON, and takes precedence over body.
    const auto send_replaced_answer = [&](const char* note) {
        response.status = fault->status.value_or(200);
        if (fault->raw_body) {
            response.set_content(*fault->raw_body, JSON_CONTENT_TYPE);
        } else {
            response.set_content(dump(fault->body ? *fault->body : error_envelope("Injected fault")),
                                 JSON_CONTENT_TYPE);
        }
        if (fault->retry_after) {
            response.set_header("Retry-After", *fault->retry_after);
        }
        finish(response.status, note);
    };
    if (fault && fault->replaces_answer() && !fault->run_handler) {
        send_replaced_answer("(fault)");
        return;
    }
    // Comes after the early faults, so these also apply to requests with another method.
    if (request.method != "POST") {
        send_json(response, 405, error_envelope("Use POST"));
        finish(405, "");
        return;
    }
    // Held from here through the handler and the save, so handlers run one at a time and can use
    // the shop without locks of their own.
    std::unique_lock lock(m_mutex);
    if (m_options.rate_limit) {
        // A value means the request is over the limit and gives the seconds for Retry-After.
        // Unknown paths and unreadable bodies count too, because this check comes first.
        if (const std::optional<int> wait = m_rate.admit(m_journal.seconds_since_start())) {
            lock.unlock();
            send_json(response, 429, error_envelope("Too many requests"));
            response.set_header("Retry-After", std::to_string(*wait));
            finish(429, "(rate limit)");
            return;
        }
    }
    const auto endpoint = m_endpoints.find(request.path);
    if (endpoint == m_endpoints.end()) {
        lock.unlock();
        send_json(response, 404, error_envelope("Unknown path: " + request.path));
        finish(404, "");
        return;
    }
    // An empty body counts as an empty object. With exceptions switched off, bad JSON comes back
    // as a discarded value, tested next.
    Json body = request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) {
        lock.unlock();
        send_json(response, 400, error_envelope("The request body is not JSON"));
        finish(400, "");
        return;
    }
    const Answer answer = endpoint->second.handler(m_shop, body);
    // Saves before the answer leaves, so a client that sees success can expect the save to have
    // been attempted. It also runs when the handler refused the request.
    if (endpoint->second.changes_data) {
        save_locked();
    }
    lock.unlock();
    // The lock is already released and the change made, so other requests see the new data while
    // this client is still waiting.
    if (fault && fault->answer_delay_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->answer_delay_ms));
    }
    // Reached with run_handler set: the shop has changed, yet the client gets no answer and cannot
    // tell whether its request was carried out.
    if (fault && fault->drop) {
        drop_connection(request.local_port, request.remote_port);
        response.status = 500;
        finish(0, "(fault: done, then connection dropped)");
        return;
    }
    if (fault && fault->replaces_answer()) {
        send_replaced_answer("(fault: done, then answer replaced)");
        return;
    }
    // A mutation works on a copy of the answer and leaves the shop's data alone.
    Json body_sent = answer.body;
    if (fault && fault->mutate) {
        fault->mutate->apply(body_sent);
    }
    send_json(response, answer.status, body_sent);
    if (fault && fault->retry_after) {
        response.set_header("Retry-After", *fault->retry_after);
    }
    finish(answer.status, !fault ? "" : fault->mutate ? "(fault: answer changed)" : "(fault: delayed)");
}

Json Service::handshake_resets_status() const {
    Json status = Json::object();
    status["pending"] = m_handshake_resets.pending();
    status["done"] = m_handshake_resets.done();
    return status;
}

// Registers the routes that steer and inspect the service. They bypass handle_api, so faults, the
// rate limit and the journal do not apply to them.
void Service::add_control_routes() {
    httplib::Server& server = *m_server;
    // httplib refuses a POST that has neither Content-Length nor a chunked body before any
    // route sees it; the control API takes such a request as one with an empty body, so the
    // POST routes are also kept here and answered before routing.
    auto post = [this, &server](const std::string& path, const httplib::Server::Handler& handler) {
        m_control_posts[path] = handler;
        server.Post(path, handler);
    };
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        const bool bodiless = request.method == "POST" && !request.has_header("Content-Length") &&
                              !request.has_header("Transfer-Encoding");
        // A request that has a body gets end() and goes on to normal routing. The map is filled
        // during construction, before any request is served, so it can be read here without a
        // lock.
        const auto found = bodiless ? m_control_posts.find(request.path) : m_control_posts.end();
        if (found == m_control_posts.end()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        found->second(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Wraps an action into a route handler that parses the body, locks, sends and logs. The action
    // runs with m_mutex held, so it must use save_locked, and it decides the status through its
    // envelope: ok true gives 200, anything else 400. The action is captured by copy because the
    // handler outlives this call.
    auto control = [this](auto&& action) {
        return [this, action](const httplib::Request& request, httplib::Response& response) {
            const double started = m_journal.seconds_since_start();
            // A request without a body counts as one with an empty object.
            Json body = request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
            Json answer;
            {
                std::lock_guard lock(m_mutex);
                answer = action(request, body);
            }
            const bool ok = answer.value("ok", Json(false)) == Json(true);
            send_json(response, ok ? 200 : 400, answer);
            log_request(request, response.status, started, "");
        };
    };
    server.Get("/__control/health", control([this](const httplib::Request&, const Json&) {
                   Json result = Json::object();
                   result["address"] = address();
                   result["items"] = m_shop.list("items").size();
                   return ok_envelope(result);
               }));
    server.Get("/__control/journal", control([this](const httplib::Request& request, const Json&) {
                   return ok_envelope(m_journal.entries(request.get_param_value("path")));
               }));
    post("/__control/journal/clear", control([this](const httplib::Request&, const Json&) {
             m_journal.clear();
             return ok_envelope(true);
         }));
    server.Get("/__control/faults", control([this](const httplib::Request&, const Json&) {
                   return ok_envelope(m_faults.pending());
               }));
    post("/__control/faults", control([this](const httplib::Request&, const Json& body) {
             // A single description is treated as a list of one.
             const Json list = body.is_array() ? body : Json::array({body});
             for (const Json& description : list) {
                 // Stops at the first description that is refused; those accepted before it stay
                 // in place.
                 if (const std::optional<std::string> error = m_faults.add(description)) {
                     return error_envelope(*error);
                 }
             }
             return ok_envelope(m_faults.pending());
         }));
    post("/__control/faults/clear", control([this](const httplib::Request&, const Json&) {
             m_faults.clear();
             return ok_envelope(true);
         }));
    server.Get("/__control/handshake_resets", control([this](const httplib::Request&, const Json&) {
                   return ok_envelope(handshake_resets_status());
               }));
    post("/__control/handshake_resets", control([this](const httplib::Request&, const Json& body) {
             // The resets are hooked into the TLS context, which exists just when a certificate
             // was given.
             if (m_options.tls_cert.empty()) {
                 return error_envelope("Handshake resets need HTTPS (--tls-cert, --tls-key)");
             }
             const std::optional<long long> count =
                 body.is_object() ? as_integer(body.value("count", Json())) : std::nullopt;
             if (!count || *count < 0) {
                 return error_envelope("count must be a whole number, 0 or more");
             }
             m_handshake_resets.schedule(static_cast<int>(*count));
             return ok_envelope(handshake_resets_status());
         }));
    // Returns to the state the process started with, which is the loaded file if there was one,
    // and clears faults, resets, journal and rate counter under the same lock. The shop is built
    // from a copy, so a reset can be repeated. The state file is overwritten as well.
    post("/__control/reset", control([this](const httplib::Request&, const Json&) {
             m_shop = Shop(m_initial_state);
             m_faults.clear();
             m_handshake_resets.clear();
             m_journal.clear();
             m_rate.clear();
             save_locked();
             return ok_envelope(true);
         }));
    server.Get("/__control/state",
               control([this](const httplib::Request&, const Json&) { return ok_envelope(m_shop.data()); }));
    // Replaces the whole shop rather than merging into it. The starting state is untouched, so a
    // later reset undoes this. A body that is not JSON fails the object test and is refused.
    post("/__control/state", control([this](const httplib::Request&, const Json& body) {
             if (!body.is_object()) {
                 return error_envelope("The state must be a JSON object");
             }
             m_shop = Shop(body);
             save_locked();
             return ok_envelope(true);
         }));
}

} // namespace kolvex
