#pragma once

#include "fetcher.h"

#include <chrono>

namespace taldor::tuf {

// Downloads over HTTP(S) with libcurl: certificates are verified, redirects followed (HTTP and
// HTTPS only, at most 5), and the transfer is aborted as soon as the body exceeds the limit,
// when the connection takes longer than `connect_timeout`, or when fewer than 1 byte a second
// arrives for `stall_timeout`.
class CurlFetcher : public Fetcher {
public:
    explicit CurlFetcher(std::chrono::seconds connect_timeout = std::chrono::seconds(30),
                         std::chrono::seconds stall_timeout = std::chrono::seconds(30));
    std::string fetch(const std::string& url, std::uint64_t max_length) override;

private:
    std::chrono::seconds m_connect_timeout;
    std::chrono::seconds m_stall_timeout;
};

} // namespace taldor::tuf
