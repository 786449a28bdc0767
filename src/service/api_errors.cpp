/*
 * Builds the text of HTTP errors and decides from a failure's type whether a change may have
 * reached the service.
 */
#include "api_errors.h"

namespace taldor {

namespace {

std::string http_error_text(int status, const std::string& reason, const std::string& url) {
    const char* kind = status >= 500 ? "Server Error" : "Client Error";
    return std::to_string(status) + " " + kind + ": " + reason + " for url: " + url;
}

} // namespace

// The base class is initialised first, so the text is built while `reason` and `url` still hold
// their values; the moves come after it.
ApiHttpError::ApiHttpError(int status, std::string reason, std::string url)
    : ApiError(http_error_text(status, reason, url)), m_status(status), m_reason(std::move(reason)),
      m_url(std::move(url)) {}

bool answer_may_be_lost(const std::exception& failure) {
    // A 4xx status means the service answered and declined, so 404 gives false and 503 gives true.
    // Time-outs are covered below, since ApiTimeoutError derives from ApiConnectionError.
    // Configuration and payload errors give false because nothing was sent.
    if (const auto* http = dynamic_cast<const ApiHttpError*>(&failure)) {
        return http->status() >= 500;
    }
    return dynamic_cast<const ApiConnectionError*>(&failure) != nullptr ||
           dynamic_cast<const ApiJsonError*>(&failure) != nullptr;
}

std::string standard_reason_phrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "";
    }
}

} // namespace taldor
