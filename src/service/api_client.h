#pragma once

#include "api_errors.h"
#include "api_timing.h"
#include "http_transport.h"
#include "rate_limiter.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace taldor {

// The program's one client of the KOLVEX service: every request is a POST of a JSON body to a
// path under the configured base URL, answered with JSON. It keeps within the service's rate
// limit, retries failed transfers (see RetryPolicy) and turns error statuses into errors. It
// does not look inside the answer: callers check the envelope (`ok`, `result`, `error`).
//
// Used by one thread at a time (the worker of a blocking call); it holds no locks.
class ApiClient {
public:
    static constexpr double DEFAULT_TIMEOUT = 20.0;

    // `base`: the configured base URL (may be empty; normalised per request). `timeout`: the
    // configured time-out in seconds, as a number or text; absent, unreadable, 0 or negative
    // gives 20 s. Makes no request and never fails.
    explicit ApiClient(const QString& base = QString(), const QVariant& timeout = QVariant(),
                       ApiTiming timing = ApiTiming::real());
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    const QString& base() const { return m_base; }
    double default_timeout() const { return m_default_timeout; }

    // Sends `payload` to `path` ("/v1/Unit/Get") and returns the decoded answer. `timeout` in
    // seconds overrides default_timeout(). A base that is not set (service_address_unset) fails
    // at once with ApiConfigError, after taking its place in the rate window: nothing is looked
    // up or sent and nothing is retried. Throws ApiConfigError, ApiPayloadError (nothing sent),
    // ApiConnectionError / ApiTimeoutError, ApiHttpError, ApiJsonError.
    nlohmann::json post_json(const std::string& path, const nlohmann::ordered_json& payload,
                             std::optional<double> timeout = std::nullopt);

    // "/v1/batch" with `steps` (objects with key, path, payload) and `stop_on_error`; one
    // request in the rate window whatever the number of steps.
    nlohmann::json batch(const nlohmann::ordered_json& steps, bool stop_on_error = false,
                         std::optional<double> timeout = std::nullopt);

    // Internal steps, public for tests.
    std::string _full_url(const std::string& path) const;
    void _rate_limit();
    const RateLimiter& rate_limiter() const { return m_rate_limiter; }

    static double parse_timeout(const QVariant& timeout);

private:
    HttpResult send_with_retries(const std::string& path, const std::string& url, const std::string& body,
                                 double timeout);

    QString m_base;
    double m_default_timeout;
    ApiTiming m_timing;
    RateLimiter m_rate_limiter;
    std::unique_ptr<HttpTransport> m_transport;
};

// Serialises a payload for sending; throws ApiPayloadError for non-finite numbers or text that
// is not UTF-8.
std::string serialise_payload(const nlohmann::ordered_json& payload);

} // namespace taldor
