#pragma once

#include <QString>

namespace taldor {

// The program version, shown in the window title and compared with the update repository.
inline const QString APP_VERSION = QStringLiteral("0.16.2");

inline const QString ORGANIZATION_NAME = QStringLiteral("Taldor");
inline const QString APPLICATION_NAME = QStringLiteral("Taldor Таблица");

} // namespace taldor
