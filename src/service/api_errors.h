#pragma once

#include <stdexcept>
#include <string>

namespace taldor {

// Every failure of a service request is one of these; what() is the text shown to users (UTF-8).
class ApiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service address is not configured.
class ApiConfigError : public ApiError {
public:
    using ApiError::ApiError;
};

// The connection failed, broke, or the TLS check refused the server.
class ApiConnectionError : public ApiError {
public:
    using ApiError::ApiError;
};

// The request took longer than its time-out.
class ApiTimeoutError : public ApiConnectionError {
public:
    using ApiConnectionError::ApiConnectionError;
};

// The answer's status was 400 or above.
class ApiHttpError : public ApiError {
public:
    ApiHttpError(int status, std::string reason, std::string url);
    int status() const { return m_status; }
    const std::string& reason() const { return m_reason; }
    const std::string& url() const { return m_url; }

private:
    int m_status;
    std::string m_reason;
    std::string m_url;
};

// The answer's body is not JSON.
class ApiJsonError : public ApiError {
public:
    using ApiError::ApiError;
};

// The payload cannot be sent as JSON (a non-finite number, text that is not UTF-8).
class ApiPayloadError : public ApiError {
public:
    using ApiError::ApiError;
};

// True when a request that changes data may have been carried out although its answer did not
// come or could not be read: the connection broke or timed out (a failure to connect at all is
// reported the same way), the service failed with a 5xx status, or the body is not JSON.
bool answer_may_be_lost(const std::exception& failure);

// "Service Unavailable" for 503; "" for statuses without a standard phrase.
std::string standard_reason_phrase(int status);

} // namespace taldor
