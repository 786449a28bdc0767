/*
 * Passes the bytes through a QSaveFile and returns the error text of the first step that fails.
 */
#include "exchange/safe_save.h"

#include <QSaveFile>

namespace taldor {

QString save_file_atomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (file.write(bytes) != bytes.size()) {
        // Copied first, since cancelWriting() sets an error text of its own.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return {};
}

} // namespace taldor
