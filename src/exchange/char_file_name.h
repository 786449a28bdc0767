#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace taldor {

// How a C library that takes file names as char* reads them.
enum class CharFileNames {
    Utf8,          // converted to UTF-16 by the library and opened through the wide API
    LocalEncoding, // passed to the system as they are: bytes of the file system's encoding
};

// libxlsxwriter built with MSVC reads its names as UTF-8 on Windows; the ANSI code page that
// QFile::encodeName gives there cannot hold every name (a user folder with Cyrillic letters).
#ifdef Q_OS_WIN
inline constexpr CharFileNames XLSXWRITER_FILE_NAMES = CharFileNames::Utf8;
#else
inline constexpr CharFileNames XLSXWRITER_FILE_NAMES = CharFileNames::LocalEncoding;
#endif

// The bytes of `path` for a library that reads names as `names` says.
QByteArray char_file_name(const QString& path, CharFileNames names);

} // namespace taldor
