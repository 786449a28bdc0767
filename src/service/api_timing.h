#pragma once

#include <functional>

namespace taldor {

// The clock and the sleep of the API client's rate limiter and retry waits, in seconds. Tests
// pass a clock that moves only when the client sleeps, so minutes of waiting take milliseconds.
struct ApiTiming {
    std::function<double()> now;       // monotonic seconds
    std::function<void(double)> sleep; // blocks for so many seconds

    // A steady clock and a real sleep.
    static ApiTiming real();
};

} // namespace taldor
