/*
 * Turns a path into bytes in the encoding the caller names.
 */
#include "exchange/char_file_name.h"

#include <QFile>

namespace taldor {

QByteArray char_file_name(const QString& path, CharFileNames names) {
    return names == CharFileNames::Utf8 ? path.toUtf8() : QFile::encodeName(path);
}

} // namespace taldor
