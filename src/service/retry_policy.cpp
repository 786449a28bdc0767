/*
 * Decides from a path, a transfer failure or a status whether a request may go out again, and
 * works out the wait from the retry number or the answer's header. The functions keep no state, so
 * the caller counts the retries.
 */
#include "retry_policy.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace taldor {

bool RetryPolicy::is_read_only_path(std::string_view path) {
    // The last piece must match whole and in case: "/v1/Item/GetExt/" is read-only, "/v1/Budget"
    // is not.
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    const size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last == "Get" || last == "Search" || last == "GetExt";
}

bool RetryPolicy::may_retry(TransferFailure failure, bool read_only) {
    switch (failure) {
    case TransferFailure::NotSent:
        return true;
    case TransferFailure::Broken:
        return read_only;
    case TransferFailure::None:
    case TransferFailure::Refused:
        return false;
    }
    return false;
}

bool RetryPolicy::may_retry_status(long status, bool read_only) {
    if (status == 429 || status == 503) {
        return true;
    }
    return read_only && (status == 500 || status == 502 || status == 504);
}

double RetryPolicy::backoff_seconds(int retry_number) {
    if (retry_number <= 1) {
        return 0.0;
    }
    // Retry 2 waits 0.5 * 2 = 1 s, retry 3 waits 0.5 * 4 = 2 s.
    return 0.5 * std::pow(2.0, retry_number - 1);
}

std::optional<double> RetryPolicy::retry_after_seconds(const std::string& header) {
    const std::optional<double> asked = asked_wait_seconds(header);
    if (!asked) {
        return std::nullopt;
    }
    // A date already past gives a negative wait, which becomes 0; "120" becomes 60.
    return std::clamp(*asked, 0.0, MAX_RETRY_AFTER_SECONDS);
}

std::optional<double> RetryPolicy::asked_wait_seconds(const std::string& header) {
    const QString text = QString::fromStdString(header).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool is_number = false;
    const double seconds = text.toDouble(&is_number);
    if (is_number) {
        return std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
    }
    // An HTTP date: "Wed, 21 Oct 2015 07:28:00 GMT".
    QDateTime when = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid()) {
        return std::nullopt;
    }
    // The format matches GMT as plain text, so the parsed time counts as local; this relabels it
    // as UTC without shifting the clock reading.
    when.setTimeSpec(Qt::UTC);
    return static_cast<double>(QDateTime::currentDateTimeUtc().msecsTo(when)) / 1000.0;
}

} // namespace taldor
