/*
 * Sends one POST at a time through a libcurl handle that is kept between calls, so its connections
 * can be reused. post() sets the options, libcurl feeds the two collect callbacks, which fill the
 * HttpResult, and classify() turns the curl code into the kind of failure the retry logic works
 * with. An HTTP error status is a completed transfer here, with failure None. Calls share the
 * handle and its error buffer and must not overlap.
 */
#include "http_transport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <curl/curl.h>
#include <mutex>

namespace taldor {

namespace {

void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl calls this once per received piece, which is not null-terminated. Returning any other
// number than the bytes given would abort the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* target) {
    static_cast<HttpResult*>(target)->body.append(data, size * count);
    return size * count;
}

std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) {
        ++start;
    }
    return text.substr(start);
}

// Status line and headers; a new status line (after a 100 Continue, say) starts afresh.
size_t collect_header(char* data, size_t size, size_t count, void* target) {
    auto* result = static_cast<HttpResult*>(target);
    const std::string line(data, size * count);
    // "HTTP/1.1 404 Not Found" gives the reason "Not Found"; "HTTP/2 200" leaves it empty.
    // Clearing the headers keeps those of an interim answer out of the final one.
    if (line.rfind("HTTP/", 0) == 0) {
        result->headers.clear();
        result->reason.clear();
        const size_t first_space = line.find(' ');
        const size_t second_space =
            first_space == std::string::npos ? std::string::npos : line.find(' ', first_space + 1);
        if (second_space != std::string::npos) {
            result->reason = trimmed(line.substr(second_space + 1));
        }
        return size * count;
    }
    // The blank line that ends the headers has no colon and is skipped. Names are lower-cased so
    // that "Retry-After" is found as "retry-after"; a repeated header keeps its last value.
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        result->headers[name] = trimmed(line.substr(colon + 1));
    }
    return size * count;
}

// `request_sent` separates a request that never left from one the server may have acted on: a
// time-out while connecting is NotSent, one while waiting for the answer is Broken.
TransferFailure classify(CURLcode code, bool request_sent) {
    switch (code) {
    case CURLE_OK:
        return TransferFailure::None;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    // The TLS handshake broke off (a reset, say): the request is only written once the
    // handshake is over, so it never left. Failed certificate checks have codes of their own
    // (CURLE_PEER_FAILED_VERIFICATION and the like) and stay refusals.
    case CURLE_SSL_CONNECT_ERROR:
        return TransferFailure::NotSent;
    case CURLE_OPERATION_TIMEDOUT:
        return request_sent ? TransferFailure::Broken : TransferFailure::NotSent;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return request_sent ? TransferFailure::Broken : TransferFailure::NotSent;
    default:
        return TransferFailure::Refused;
    }
}

} // namespace

struct HttpTransport::Handle {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    // libcurl keeps a pointer to this buffer, so it must live as long as the handle.
    char error[CURL_ERROR_SIZE] = {};
};

HttpTransport::HttpTransport() : m_handle(std::make_unique<Handle>()) {
    // Must come before curl_easy_init(), and once per process however many transports are made.
    ensure_curl_initialised();
    m_handle->curl = curl_easy_init();
    m_handle->headers = curl_slist_append(m_handle->headers, "Content-Type: application/json");
    m_handle->headers = curl_slist_append(m_handle->headers, "Accept: application/json");
    // No "Expect: 100-continue" round trip before larger bodies.
    m_handle->headers = curl_slist_append(m_handle->headers, "Expect:");
}

HttpTransport::~HttpTransport() {
    // The handle goes first because it still refers to the header list, which libcurl does not
    // copy.
    if (m_handle->curl) {
        curl_easy_cleanup(m_handle->curl);
    }
    curl_slist_free_all(m_handle->headers);
}

HttpResult HttpTransport::post(const std::string& url, const std::string& body, double timeout_seconds,
                               bool fresh_connection) {
    HttpResult result;
    CURL* curl = m_handle->curl;
    if (!curl) {
        result.failure = TransferFailure::Refused;
        result.error = "the HTTP client could not be initialised";
        return result;
    }
    // At least 1 ms, because libcurl takes 0 as no limit of ours: 0.0004 s would round to 0, while
    // 20 s gives 20000.
    const long timeout_ms = std::max(1L, static_cast<long>(std::llround(timeout_seconds * 1000.0)));
    // Otherwise the text of an earlier failure could be reported for this one.
    m_handle->error[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for time-outs, which does not go together with calls on
    // worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The size must be set before the body: COPYPOSTFIELDS copies that many bytes at once, and
    // without it would stop at the first null byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_handle->headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "taldor");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    // This limit covers the whole transfer, connecting included, so the two do not add up.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 20L);
    // A connection of its own, closed after the answer, so these do not pile up in the pool.
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, fresh_connection ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, fresh_connection ? 1L : 0L);
    // The peer check tests the certificate chain, the host check that the certificate belongs to
    // this host; one does not replace the other.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_handle->error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    // The handle keeps these pointers to a local object after post() returns, so each call must
    // set them again before performing.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);

    const CURLcode code = curl_easy_perform(curl);
    long request_size = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &request_size);
    result.failure = classify(code, request_size > 0);
    if (code != CURLE_OK) {
        result.timed_out = code == CURLE_OPERATION_TIMEDOUT;
        result.error =
            m_handle->error[0] ? std::string(m_handle->error) : std::string(curl_easy_strerror(code));
        // Status is not set on this path, though headers and body may hold what arrived before the
        // failure.
        return result;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

std::string host_of_url(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    const size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace taldor
