/*
 * Keeps scripted faults, a journal of requests and a sliding-window rate limit, all in memory and
 * independent of each other. A fault description is checked once when it is added, then used up
 * request by request until its count runs out. A journal entry is written in two stages: add
 * stores the request and returns a sequence number, and finish uses that number to fill in the
 * outcome. The classes do no locking of their own.
 */
#include "control.h"

#include <cmath>

namespace kolvex {

std::optional<std::string> FaultBook::add(const Json& description) {
    if (!description.is_object()) {
        return "A fault must be an object";
    }
    Fault fault;
    fault.path = text_member(description, "path");
    if (fault.path.empty() || fault.path.front() != '/') {
        return "A fault needs a path such as /v1/Unit/Get";
    }
    // A count that as_integer cannot read falls back to 1; a readable one below 1 is refused.
    fault.remaining = static_cast<int>(as_integer(description.value("count", Json(1))).value_or(1));
    if (fault.remaining < 1) {
        return "count must be at least 1";
    }
    fault.skip = static_cast<int>(as_integer(description.value("after", Json(0))).value_or(0));
    if (fault.skip < 0) {
        return "after must not be negative";
    }
    fault.delay_ms = as_integer(description.value("delay_ms", Json(0))).value_or(0);
    fault.answer_delay_ms = as_integer(description.value("answer_delay_ms", Json(0))).value_or(0);
    if (description.contains("status")) {
        const std::optional<long long> status = as_integer(description["status"]);
        if (!status || *status < 100 || *status > 599) {
            return "status must be an HTTP status";
        }
        fault.status = static_cast<int>(*status);
    }
    if (description.contains("body")) {
        fault.body = description["body"];
    }
    if (description.contains("raw_body")) {
        fault.raw_body = text_member(description, "raw_body");
    }
    // Comes after raw_body and overrides it with JSON that is cut off in the middle. Only a
    // literal true switches it on, not 1 or "true".
    if (description.value("invalid_json", Json(false)) == Json(true)) {
        fault.raw_body = R"({"ok": true, "result": [)";
    }
    fault.drop = description.value("drop", Json(false)) == Json(true);
    fault.run_handler = description.value("run_handler", Json(false)) == Json(true);
    if (description.contains("retry_after")) {
        fault.retry_after = text_member(description, "retry_after");
    }
    if (description.contains("step_answer")) {
        fault.step_answer = description["step_answer"];
    }
    if (const std::optional<std::string> error = AnswerMutation::read(description, fault.mutate)) {
        return error;
    }
    // Has to follow the reading of all answer members. invalid_json is covered as well, because it
    // was stored as raw_body above.
    if (fault.mutate && (fault.replaces_answer() || fault.step_answer)) {
        return "mutate changes the service's own answer: not with status, body, raw_body, invalid_json or "
               "step_answer";
    }
    fault.description = description;
    m_faults.push_back(std::move(fault));
    return std::nullopt;
}

// The oldest fault for the path decides alone: while it is still skipping, later faults for the
// same path are not looked at. With after 1 and count 2, the first request passes, the second and
// third get the fault, and then it is erased.
std::optional<Fault> FaultBook::take(const std::string& path) {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->path == path) {
            if (it->skip > 0) {
                --it->skip;
                return std::nullopt;
            }
            // Copied before the count goes down, because the erase below destroys the stored
            // fault.
            Fault used = *it;
            if (--it->remaining <= 0) {
                m_faults.erase(it);
            }
            return used;
        }
    }
    return std::nullopt;
}

Json FaultBook::pending() const {
    Json list = Json::array();
    for (const Fault& fault : m_faults) {
        Json entry = fault.description;
        entry["remaining"] = fault.remaining;
        list.push_back(entry);
    }
    return list;
}

Journal::Journal() : m_start(std::chrono::steady_clock::now()) {}

double Journal::seconds_since_start() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

long long Journal::add(const std::string& method, const std::string& path, const std::string& body) {
    Json entry = Json::object();
    const long long seq = m_next_seq++;
    entry["seq"] = seq;
    entry["t"] = seconds_since_start();
    entry["time"] = iso_utc_now();
    entry["method"] = method;
    entry["path"] = path;
    if (body.empty()) {
        entry["body"] = nullptr;
    } else {
        // Parsing without exceptions: a body that is not JSON comes back as discarded and is
        // stored as plain text.
        Json parsed = Json::parse(body, nullptr, false);
        entry["body"] = parsed.is_discarded() ? Json(body) : parsed;
        entry["body_is_json"] = !parsed.is_discarded();
        entry["body_text"] = body;
    }
    entry["status"] = nullptr;
    m_entries.push_back(std::move(entry));
    if (m_entries.size() > MAX_ENTRIES) {
        // A long training session must not grow without bound: the oldest entries go.
        m_entries.erase(m_entries.begin(),
                        m_entries.begin() + static_cast<long>(m_entries.size() - MAX_ENTRIES));
    }
    return seq;
}

// Searches from the newest entry, where an open request is most likely to be. If the entry was
// cleared or trimmed away meanwhile, nothing happens.
void Journal::finish(long long seq, int status, const Json& fault) {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if ((*it)["seq"] == seq) {
            (*it)["status"] = status;
            if (!fault.is_null()) {
                (*it)["fault"] = fault;
            }
            return;
        }
    }
}

Json Journal::entries(const std::string& path_filter) const {
    Json list = Json::array();
    for (const Json& entry : m_entries) {
        if (path_filter.empty() || entry["path"] == path_filter) {
            list.push_back(entry);
        }
    }
    return list;
}

// The sequence number and the start time carry on, so a late finish for a cleared request cannot
// hit a newer entry.
void Journal::clear() {
    m_entries.clear();
}

// With a maximum of 2, a window of 10 and starts at 0 and 4, a request at 7 is told to wait 3
// seconds; at 10 the first start has expired and the request is admitted. Refused requests are not
// recorded, so they do not prolong the wait.
std::optional<int> RateWindow::admit(double now) {
    while (!m_times.empty() && m_times.front() <= now - m_window) {
        m_times.pop_front();
    }
    if (static_cast<int>(m_times.size()) >= m_max) {
        const double wait = m_times.front() + m_window - now;
        return std::max(1, static_cast<int>(std::ceil(wait)));
    }
    m_times.push_back(now);
    return std::nullopt;
}

} // namespace kolvex
