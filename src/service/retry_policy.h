#pragma once

#include "http_transport.h"

#include <optional>
#include <string>
#include <string_view>

namespace taldor {

// When a failed request is sent again, and how long the client waits first.
//
// Read-only requests (paths ending in Get, Search or GetExt, such as "/v1/Item/GetExt" and
// "/v1/ItemPriceLog/Get") are sent again after a failure to connect (a TLS handshake that broke
// off included, but not a refused certificate), a broken or late answer, or a status 429, 500,
// 502, 503 or 504. Requests that change data (imports, documents,
// operations, perform, the batch) may already have been carried out when their answer is lost,
// so they are sent again only when they surely did not reach the service (no connection) or
// the service said to come back (429, 503).
struct RetryPolicy {
    static constexpr int MAX_RETRIES = 3;

    static bool is_read_only_path(std::string_view path);
    static bool may_retry(TransferFailure failure, bool read_only);
    static bool may_retry_status(long status, bool read_only);
    // Wait before the n-th consecutive retry (n from 1): 0 s, 1 s, 2 s.
    static double backoff_seconds(int retry_number);
    // The longest wait a Retry-After header can impose: a service that asks for more (or a
    // header such as "1e300") must not leave the busy dialog up without end.
    static constexpr double MAX_RETRY_AFTER_SECONDS = 60.0;
    // The wait a Retry-After header asks for (seconds or an HTTP date), between 0 and
    // MAX_RETRY_AFTER_SECONDS; none when the header is absent or unreadable.
    static std::optional<double> retry_after_seconds(const std::string& header);

private:
    // The header's wait as written, maybe negative or huge.
    static std::optional<double> asked_wait_seconds(const std::string& header);
};

} // namespace taldor
