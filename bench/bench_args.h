#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdlib>
#include <vector>

namespace taldor::bench {

// Benchmarks draw on the offscreen platform unless another one is asked for.
inline void use_offscreen_platform_by_default() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// The positive row counts given as arguments, or `defaults` when there are none.
inline std::vector<int> row_counts(int argc, char** argv, std::vector<int> defaults) {
    std::vector<int> counts;
    for (int index = 1; index < argc; ++index) {
        if (const int count = std::atoi(argv[index]); count > 0) {
            counts.push_back(count);
        }
    }
    return counts.empty() ? defaults : counts;
}

} // namespace taldor::bench
