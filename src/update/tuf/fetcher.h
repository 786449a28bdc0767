#pragma once

#include <cstdint>
#include <string>

namespace taldor::tuf {

// Downloads a whole file. Throws DownloadError: NotFound for 404 and 403, TooLong as soon as the
// body would exceed `max_length` bytes, Other for everything else.
class Fetcher {
public:
    virtual ~Fetcher() = default;
    virtual std::string fetch(const std::string& url, std::uint64_t max_length) = 0;
};

} // namespace taldor::tuf
