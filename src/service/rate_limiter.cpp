#include "rate_limiter.h"

#include <algorithm>

namespace taldor {

void RateLimiter::drop_expired(double now) {
    // A start exactly 25 s old no longer counts, so waiting for the oldest start always ends.
    while (!_req_times.empty() && now - _req_times.front() >= kWindowSeconds) {
        _req_times.pop_front();
    }
}

void RateLimiter::acquire() {
    double now = m_timing.now();
    drop_expired(now);
    if (!_req_times.empty() && now - _req_times.back() < kMinIntervalSeconds) {
        m_timing.sleep(kMinIntervalSeconds - (now - _req_times.back()));
        now = m_timing.now();
    }
    while (static_cast<int>(_req_times.size()) >= kMaxRequests) {
        now = m_timing.now();
        const double until_oldest_expires = std::max(0.0, kWindowSeconds - (now - _req_times.front()));
        const double slice = std::min(kMaxSleepSlice, until_oldest_expires);
        if (slice > 0.0) {
            m_timing.sleep(slice);
        }
        now = m_timing.now();
        drop_expired(now);
    }
    _req_times.push_back(m_timing.now());
}

} // namespace taldor
