#pragma once

#include <map>
#include <memory>
#include <string>

namespace taldor {

// How one transfer ended, as the retry policy needs it.
enum class TransferFailure {
    None,
    NotSent, // no connection (TLS handshake included), or the request never left: safe to send again
    Broken,  // sent, but the answer was lost or late: the service may have done the work
    Refused, // a failure that sending again cannot mend (TLS verification, bad URL)
};

struct HttpResult {
    TransferFailure failure = TransferFailure::None;
    bool timed_out = false;
    std::string error; // the transfer's own description of a failure
    long status = 0;
    std::string reason;                         // reason phrase of the status line
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// One libcurl easy handle, reused for every request of its owner, so connections stay open
// and are reused. TLS certificates and host names are verified. Use from one thread at a time.
class HttpTransport {
public:
    HttpTransport();
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // POSTs `body` as application/json; `timeout_seconds` bounds connecting and the whole transfer.
    // `fresh_connection`: send on a new connection. libcurl silently sends a request again when a
    // reused connection closes before any answer arrives; a request that changes data may
    // already have been carried out then, so such requests go on a connection of their own,
    // closed after the answer.
    HttpResult post(const std::string& url, const std::string& body, double timeout_seconds,
                    bool fresh_connection = false);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

// "host:port" of a URL, for error texts.
std::string host_of_url(const std::string& url);

} // namespace taldor
