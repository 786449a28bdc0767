#pragma once

#include <QString>

namespace taldor {

// The rule of config.ini for "[api] kolvex_api is not set": the address is empty, blanks only,
// or still the placeholder of a new file (it begins with "your-"). The settings check it at
// start-up; the client makes no request to such an address.
inline bool service_address_unset(const QString& address) {
    const QString text = address.trimmed();
    return text.isEmpty() || text.startsWith(QStringLiteral("your-"));
}

} // namespace taldor
