/*
 * Fetches one URL into memory with a fresh libcurl handle per call, which is released on every way
 * out. While curl_easy_perform runs, append_body collects the chunks in a Body on fetch's stack
 * and enforces the length limit. Afterwards a failure is sorted into a DownloadError kind, and the
 * order of those tests decides which kind the caller sees.
 */
#include "curl_fetcher.h"

#include "errors.h"

#include <curl/curl.h>
#include <memory>

namespace taldor::tuf {

namespace {

struct Body {
    std::string bytes;
    std::uint64_t max_length = 0;
    bool too_long = false;
};

// libcurl calls this for each received chunk and treats a return value other than the chunk's size
// as a write error. With a limit of 100 and 90 bytes held, a chunk of 10 is kept and one of 11
// stops the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t chunk = size * count;
    if (body->bytes.size() + chunk > body->max_length) {
        body->too_long = true;
        return 0; // aborts the transfer
    }
    body->bytes.append(data, chunk);
    return chunk;
}

} // namespace

CurlFetcher::CurlFetcher(std::chrono::seconds connect_timeout, std::chrono::seconds stall_timeout)
    : m_connect_timeout(connect_timeout), m_stall_timeout(stall_timeout) {}

std::string CurlFetcher::fetch(const std::string& url, std::uint64_t max_length) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        throw DownloadError(DownloadFailure::Other, "cannot start a download of " + url);
    }
    Body body;
    body.max_length = max_length;
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_stall_timeout.count()));
    // Refuses early when the server announces a larger size; append_body covers bodies whose
    // length is not announced.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_length));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    const CURLcode result = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Tested before the length, so a 404 whose error page exceeds the limit is still reported as
    // NotFound.
    if (status == 404 || status == 403) {
        throw DownloadError(DownloadFailure::NotFound,
                            url + " was not found (HTTP " + std::to_string(status) + ")");
    }
    // The abort from append_body also arrives as an error in `result`, so the flag has to be read
    // before the general failure test.
    if (body.too_long || result == CURLE_FILESIZE_EXCEEDED) {
        throw DownloadError(DownloadFailure::TooLong,
                            url + " is longer than " + std::to_string(max_length) + " bytes");
    }
    if (result != CURLE_OK) {
        const std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
        throw DownloadError(DownloadFailure::Other, "cannot download " + url + ": " + reason);
    }
    // libcurl reports CURLE_OK for a completed exchange with an error status such as 500, because
    // CURLOPT_FAILONERROR is not set.
    if (status < 200 || status >= 300) {
        throw DownloadError(DownloadFailure::Other,
                            "cannot download " + url + ": HTTP " + std::to_string(status));
    }
    return std::move(body.bytes);
}

} // namespace taldor::tuf
