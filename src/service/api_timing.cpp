/*
 * Supplies the real clock and sleep; the steady clock does not jump when the system time is
 * changed, so measured intervals stay right.
 */
#include "api_timing.h"

#include <chrono>
#include <thread>

namespace taldor {

ApiTiming ApiTiming::real() {
    ApiTiming timing;
    timing.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    timing.sleep = [](double seconds) {
        if (seconds > 0.0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        }
    };
    return timing;
}

} // namespace taldor
