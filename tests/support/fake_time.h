#pragma once

#include "service/api_timing.h"

#include <vector>

namespace taldor::testing {

// A clock that moves only when the client sleeps; records every sleep.
struct FakeTime {
    double now = 1000.0;
    std::vector<double> sleeps;

    ApiTiming timing() {
        ApiTiming timing;
        timing.now = [this] { return now; };
        timing.sleep = [this](double seconds) {
            sleeps.push_back(seconds);
            now += seconds;
        };
        return timing;
    }
};

} // namespace taldor::testing
