/*
 * Holds a caller back until it may start a request, with the start times kept in one deque, oldest
 * first. A caller first waits out the gap since the latest start, then a full window, and only
 * then adds its own start.
 */
#include "rate_limiter.h"

#include <algorithm>

namespace taldor {

void RateLimiter::drop_expired(double now) {
    // A start exactly 25 s old no longer counts, so waiting for the oldest start always ends.
    while (!m_req_times.empty() && now - m_req_times.front() >= WINDOW_SECONDS) {
        m_req_times.pop_front();
    }
}

void RateLimiter::acquire() {
    double now = m_timing.now();
    drop_expired(now);
    if (!m_req_times.empty() && now - m_req_times.back() < MIN_INTERVAL_SECONDS) {
        m_timing.sleep(MIN_INTERVAL_SECONDS - (now - m_req_times.back()));
        now = m_timing.now();
    }
    while (static_cast<int>(m_req_times.size()) >= MAX_REQUESTS) {
        now = m_timing.now();
        // With 50 starts held, an oldest start 24.7 s old leaves 0.3 s to wait; one 20 s old
        // leaves 5 s, slept in slices.
        const double until_oldest_expires = std::max(0.0, WINDOW_SECONDS - (now - m_req_times.front()));
        const double slice = std::min(MAX_SLEEP_SLICE, until_oldest_expires);
        if (slice > 0.0) {
            m_timing.sleep(slice);
        }
        now = m_timing.now();
        drop_expired(now);
    }
    m_req_times.push_back(m_timing.now());
}

} // namespace taldor
