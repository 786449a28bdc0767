#pragma once

#include <optional>

namespace taldor::bench {

struct MemoryFigures {
    long long resident_kib = 0; // resident set size now
    long long peak_kib = 0;     // highest resident set size since start or the last reset
};

// The process's memory figures where the platform reports them (Linux: /proc/self/status);
// nothing elsewhere.
std::optional<MemoryFigures> process_memory();

// Starts a new peak from the current resident size where the platform allows it (Linux:
// /proc/self/clear_refs); false when it does not.
bool reset_peak_memory();

} // namespace taldor::bench
