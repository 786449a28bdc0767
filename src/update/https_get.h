#pragma once

#include <QByteArray>
#include <QString>

namespace taldor::update {

// A plain GET of `url` (http or https, certificates verified, redirects not followed), giving
// the body of a 2xx answer of at most `max_bytes`. Throws std::runtime_error on a failure or
// any other status.
QByteArray https_get(const QString& url, int timeout_ms = 10000, qsizetype max_bytes = 5000000);

} // namespace taldor::update
