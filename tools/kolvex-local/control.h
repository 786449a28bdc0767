#pragma once

#include "answer_mutation.h"
#include "json_util.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kolvex {

// One scripted fault: applies to the next `count` requests of `path` (a batch step counts as a
// request of its own path, "/v1/Barcode/GenerateEan13").
//   delay_ms     wait before answering (the request is then handled as the rest says)
//   answer_delay_ms  do the work at once, then wait this long before sending the answer (a
//                client that gives up meanwhile finds the work done)
//   status       answer with this status without doing the work; body `body` or an error envelope
//   body         answer with this JSON (status 200 unless `status`) without doing the work
//   raw_body     answer with this text as the body without doing the work
//   invalid_json answer with a body that is not JSON
//                (each of these four with `run_handler`: the work is done first, then this answer)
//   drop         close the connection without an answer; `run_handler` does the work first
//   retry_after  Retry-After header of the answer
//   step_answer  for a batch step: the whole step answer to put in the batch's result
//   after        let this many requests of the path pass untouched first
//   mutate       let the handler do its work, then change its answer (see answer_mutation.h:
//                reverse_result, drop_index, drop_ok, item_id_float, item_id_text, item_id_null,
//                item_id_custom with `value`, result_under_responses; one name or an array);
//                not with status, body, raw_body, invalid_json or step_answer; no effect on a
//                batch step
struct Fault {
    std::string path;
    int remaining = 1;
    int skip = 0;
    long long delay_ms = 0;
    long long answer_delay_ms = 0;
    std::optional<int> status;
    std::optional<Json> body;
    std::optional<std::string> raw_body;
    bool drop = false;
    bool run_handler = false;
    std::optional<std::string> retry_after;
    std::optional<Json> step_answer;
    std::optional<AnswerMutation> mutate;
    Json description;

    // True when the fault replaces the service's answer (the work is done only with run_handler).
    bool replaces_answer() const { return status || body || raw_body; }
};

class FaultBook {
public:
    // Adds a fault from its JSON description; returns an error text when it is malformed.
    std::optional<std::string> add(const Json& description);
    // Takes one use of the first fault for `path`, if any.
    std::optional<Fault> take(const std::string& path);
    Json pending() const;
    void clear() { m_faults.clear(); }

private:
    std::deque<Fault> m_faults;
};

// The requests of the service's API (not of the control API) in order of arrival.
class Journal {
public:
    static constexpr size_t MAX_ENTRIES = 20000;

    Journal();
    // Records a request on arrival; returns its sequence number.
    long long add(const std::string& method, const std::string& path, const std::string& body);
    void finish(long long seq, int status, const Json& fault);
    Json entries(const std::string& path_filter) const;
    void clear();
    double seconds_since_start() const;

private:
    std::chrono::steady_clock::time_point m_start;
    std::vector<Json> m_entries;
    long long m_next_seq = 1;
};

// The service's own rate limit: at most `max_requests` starts within `window_seconds`.
class RateWindow {
public:
    RateWindow(int max_requests, double window_seconds) : m_max(max_requests), m_window(window_seconds) {}
    // Admits a request at `now` (seconds) or gives the whole seconds to wait.
    std::optional<int> admit(double now);
    void clear() { m_times.clear(); }

private:
    int m_max;
    double m_window;
    std::deque<double> m_times;
};

} // namespace kolvex
