/*
 * Fetches one URL with a libcurl handle made for that call, so calls share no state here.
 * collect() gathers the body in memory and stops the transfer when it would pass the limit.
 * https_get() then turns a body too large, a transfer error or a status outside 200 to 299 into an
 * exception, tested in that order.
 */
#include "update/https_get.h"

#include <curl/curl.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace taldor::update {

namespace {

struct Body {
    QByteArray bytes;
    qsizetype max_bytes = 0;
    bool too_large = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t length = size * count;
    // Tested before appending: with 4,990,000 bytes held and a limit of 5,000,000, a block of
    // 16,384 is refused whole. A body of exactly the limit passes.
    if (body->bytes.size() + static_cast<qsizetype>(length) > body->max_bytes) {
        body->too_large = true;
        return 0; // ends the transfer
    }
    body->bytes.append(data, static_cast<qsizetype>(length));
    return length;
}

} // namespace

QByteArray https_get(const QString& url, int timeout_ms, qsizetype max_bytes) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) {
        throw std::runtime_error("cannot start an HTTP request");
    }
    CURL* curl = handle.get();
    const std::string address = url.toStdString();
    Body body;
    body.max_bytes = max_bytes;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "taldor");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_ms));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    // Takes the trusted root certificates from the Windows certificate store.
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl);
    // Has to come before the test of the code: the 0 returned by collect() makes libcurl report a
    // write error, which would hide the real cause.
    if (body.too_large) {
        throw std::runtime_error(address + ": the answer is larger than " + std::to_string(max_bytes) +
                                 " bytes");
    }
    if (code != CURLE_OK) {
        throw std::runtime_error(address + ": " + (error[0] != '\0' ? error : curl_easy_strerror(code)));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl counts an answer such as 404 as a successful transfer, and redirects are not
    // followed, so a 302 ends here too.
    if (status < 200 || status > 299) {
        throw std::runtime_error(address + ": HTTP status " + std::to_string(status));
    }
    return body.bytes;
}

} // namespace taldor::update
