#pragma once

#include "api_timing.h"

#include <deque>

namespace taldor {

// The client's own sliding window: at most 50 request starts within any 25 s and at least
// 0.5 s between two starts. Waiting for room in the window goes in slices of at most 1 s.
class RateLimiter {
public:
    static constexpr double WINDOW_SECONDS = 25.0;
    static constexpr int MAX_REQUESTS = 50;
    static constexpr double MIN_INTERVAL_SECONDS = 0.5;
    static constexpr double MAX_SLEEP_SLICE = 1.0;

    explicit RateLimiter(ApiTiming timing) : m_timing(std::move(timing)) {}

    // Blocks until a request may start, then records its start.
    void acquire();
    // Start times within the window, oldest first.
    const std::deque<double>& request_times() const { return m_req_times; }

private:
    void drop_expired(double now);

    ApiTiming m_timing;
    std::deque<double> m_req_times;
};

} // namespace taldor
