/*
 * Turns a path and a JSON payload into one POST and hands back the decoded answer. post_json takes
 * a place in the rate window, builds the URL and writes the body, then leaves the sending to
 * send_with_retries, which loops over the transport until it has an answer or must give up. Each
 * kind of failure leaves as its own ApiError type. The rate limiter is built from the same
 * ApiTiming that the retry waits sleep on, so a test clock governs both.
 */
#include "api_client.h"

#include "common/json_nesting.h"
#include "common/numbers.h"
#include "retry_policy.h"
#include "service_address.h"

#include <cmath>

namespace taldor {

namespace {

// The JSON pointer of the first non-finite number in `value`, if any.
std::optional<std::string> non_finite_number(const nlohmann::ordered_json& value, const std::string& where) {
    // Searches depth first and builds the pointer on the way down: NaN as the cost in {"rows":
    // [{"cost": NaN}]} gives "/rows/0/cost". A bare non-finite number gives an empty string, which
    // still counts as found because callers test the optional, not the text.
    if (value.is_number_float()) {
        return std::isfinite(value.get<double>()) ? std::nullopt : std::optional<std::string>(where);
    }
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (auto found = non_finite_number(it.value(), where + "/" + it.key())) {
                return found;
            }
        }
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            if (auto found = non_finite_number(value[i], where + "/" + std::to_string(i))) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// `retries` counts the repeats without the first attempt, so three sends in all end in "after 2
// retries".
std::string transfer_error_text(const HttpResult& result, const std::string& url, int retries) {
    const std::string kind = result.timed_out ? "Request timed out" : "Connection error";
    std::string text = kind + " for host " + host_of_url(url) + ": " + result.error + " (url: " + url + ")";
    if (retries > 0) {
        text += ", after " + std::to_string(retries) + (retries == 1 ? " retry" : " retries");
    }
    return text;
}

} // namespace

std::string serialise_payload(const nlohmann::ordered_json& payload) {
    // This has to come before dump(), which writes NaN and infinity as null without an error, so
    // the service would receive an empty value in place of a number.
    if (const std::optional<std::string> where = non_finite_number(payload, "")) {
        throw ApiPayloadError("Out of range float values are not JSON compliant: the payload holds "
                              "infinity or NaN at \"" +
                              (where->empty() ? std::string("/") : *where) + "\"");
    }
    try {
        return payload.dump();
    } catch (const nlohmann::json::exception& error) {
        throw ApiPayloadError(std::string("The payload cannot be written as JSON: ") + error.what());
    }
}

double ApiClient::parse_timeout(const QVariant& timeout) {
    // A flag is no time-out; numbers and decimal text are.
    const std::optional<double> seconds =
        timeout.typeId() == QMetaType::Bool ? std::nullopt : variant_to_double(timeout);
    if (!seconds || *seconds <= 0.0) {
        return DEFAULT_TIMEOUT;
    }
    return *seconds;
}

// m_timing is declared before m_rate_limiter and so is filled first. The limiter must be given
// m_timing, because the parameter has already been moved from.
ApiClient::ApiClient(const QString& base, const QVariant& timeout, ApiTiming timing)
    : m_base(base), m_default_timeout(parse_timeout(timeout)), m_timing(std::move(timing)),
      m_rate_limiter(m_timing), m_transport(std::make_unique<HttpTransport>()) {}

ApiClient::~ApiClient() = default;

std::string ApiClient::_full_url(const std::string& path) const {
    QString base = m_base.trimmed();
    // All trailing slashes go, so that the join below puts in exactly one: base "host/api//" with
    // path "v1/batch" becomes "host/api/v1/batch" behind the scheme.
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    if (service_address_unset(base)) {
        throw ApiConfigError("kolvex_api is not set in config.ini");
    }
    if (!base.startsWith(QStringLiteral("http://")) && !base.startsWith(QStringLiteral("https://"))) {
        base.prepend(QStringLiteral("https://"));
    }
    std::string url = base.toStdString();
    if (path.empty() || path.front() != '/') {
        url += '/';
    }
    return url + path;
}

void ApiClient::_rate_limit() {
    m_rate_limiter.acquire();
}

// The time-out applies to each attempt anew and the waits come on top, so a call may last several
// times `timeout`.
HttpResult ApiClient::send_with_retries(const std::string& path, const std::string& url,
                                        const std::string& body, double timeout) {
    const bool read_only = RetryPolicy::is_read_only_path(path);
    int retries = 0;
    while (true) {
        // A request that may change data gets a new connection. The server may have closed a
        // pooled one meanwhile, and a break there would leave open whether the change was carried
        // out.
        HttpResult result = m_transport->post(url, body, timeout, !read_only);
        bool retry = false;
        std::optional<double> asked_wait;
        if (result.failure != TransferFailure::None) {
            retry = RetryPolicy::may_retry(result.failure, read_only);
        } else if (RetryPolicy::may_retry_status(result.status, read_only)) {
            retry = true;
            if (result.status == 429 || result.status == 503) {
                const auto header = result.headers.find("retry-after");
                if (header != result.headers.end()) {
                    asked_wait = RetryPolicy::retry_after_seconds(header->second);
                }
            }
        }
        // With retries used up, a transfer failure is thrown here, but an error status is returned
        // like any answer and becomes ApiHttpError in post_json. At most MAX_RETRIES + 1 requests
        // go out.
        if (!retry || retries >= RetryPolicy::MAX_RETRIES) {
            if (result.failure != TransferFailure::None) {
                const std::string text = transfer_error_text(result, url, retries);
                if (result.timed_out) {
                    throw ApiTimeoutError(text);
                }
                throw ApiConnectionError(text);
            }
            return result;
        }
        // Counted before the wait, so the first pause is backoff_seconds(1). A wait the service
        // asked for replaces the backoff.
        ++retries;
        m_timing.sleep(asked_wait.value_or(RetryPolicy::backoff_seconds(retries)));
    }
}

nlohmann::json ApiClient::post_json(const std::string& path, const nlohmann::ordered_json& payload,
                                    std::optional<double> timeout) {
    // One place covers the request with all its retries, and it is used up even if the payload
    // then turns out to be unsendable.
    _rate_limit();
    const std::string url = _full_url(path);
    const std::string body = serialise_payload(payload);
    const double effective_timeout = timeout && *timeout > 0.0 ? *timeout : m_default_timeout;
    const HttpResult result = send_with_retries(path, url, body, effective_timeout);
    // Redirects are not followed, so a 3xx answer passes this test and its body is read as JSON.
    if (result.status >= 400) {
        const int status = static_cast<int>(result.status);
        // HTTP/2 answers carry no reason phrase; the standard one fills the gap.
        throw ApiHttpError(status, result.reason.empty() ? standard_reason_phrase(status) : result.reason,
                           url);
    }
    // Nothing deeper than the limit may reach the readers, which copy and write entries
    // recursively.
    if (const std::string too_deep = json_nesting_error(result.body); !too_deep.empty()) {
        throw ApiJsonError("The answer from " + url + " is not accepted: " + too_deep);
    }
    try {
        return nlohmann::json::parse(result.body);
    } catch (const nlohmann::json::exception& error) {
        throw ApiJsonError("The answer from " + url + " is not JSON: " + error.what());
    }
}

// A failed step raises nothing here as long as the batch itself is answered with a status below
// 400; callers find it in the answer.
nlohmann::json ApiClient::batch(const nlohmann::ordered_json& steps, bool stop_on_error,
                                std::optional<double> timeout) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["stop_on_error"] = stop_on_error;
    payload["requests"] = steps;
    return post_json("/v1/batch", payload, timeout);
}

} // namespace taldor
