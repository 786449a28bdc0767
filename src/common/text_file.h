#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace taldor {

// The platform's text line end, for files written byte by byte.
#ifdef Q_OS_WIN
inline constexpr char PLATFORM_LINE_END[] = "\r\n";
#else
inline constexpr char PLATFORM_LINE_END[] = "\n";
#endif

// Writes `bytes` to `path` in place, replacing any earlier content (no temporary file).
// Gives the system's error text on failure, empty text on success.
QString write_file_in_place(const QString& path, const QByteArray& bytes);

} // namespace taldor
