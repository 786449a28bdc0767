/*
 * On Linux, takes the resident and peak sizes from the text of /proc/self/status and restarts the
 * peak through /proc/self/clear_refs. On other platforms both functions just answer that nothing
 * is available.
 */
#include "process_memory.h"

#if defined(__linux__)
#include <fstream>
#include <sstream>
#include <string>
#endif

namespace taldor::bench {

#if defined(__linux__)

namespace {

std::optional<long long> status_kib(const std::string& status, const std::string& key) {
    const size_t at = status.find(key + ":");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // Extraction skips the blanks after the colon and stops before the unit: "VmHWM:   2048 kB"
    // gives 2048.
    std::istringstream line(status.substr(at + key.size() + 1));
    long long value = 0;
    if (!(line >> value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<MemoryFigures> process_memory() {
    std::ifstream file("/proc/self/status");
    if (!file) {
        return std::nullopt;
    }
    std::stringstream content;
    content << file.rdbuf();
    const std::string status = content.str();
    const std::optional<long long> resident = status_kib(status, "VmRSS");
    const std::optional<long long> peak = status_kib(status, "VmHWM");
    if (!resident || !peak) {
        return std::nullopt;
    }
    return MemoryFigures{*resident, *peak};
}

bool reset_peak_memory() {
    std::ofstream file("/proc/self/clear_refs");
    if (!file) {
        return false;
    }
    file << "5";
    // The flush forces the write to happen now, so a refusal shows in the result.
    return static_cast<bool>(file.flush());
}

#else

std::optional<MemoryFigures> process_memory() {
    return std::nullopt;
}

bool reset_peak_memory() {
    return false;
}

#endif

} // namespace taldor::bench
