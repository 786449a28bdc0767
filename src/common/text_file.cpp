/*
 * Rewrites a file directly at its path, so the earlier content is gone once opening succeeds.
 */
#include "common/text_file.h"

#include <QFile>

namespace taldor {

QString write_file_in_place(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return file.errorString();
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        return file.errorString();
    }
    file.close();
    // Closing can fail too, so the error is read afterwards.
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}

} // namespace taldor
