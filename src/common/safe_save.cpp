#include "common/safe_save.h"

#include "common/file_sync.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace taldor {

namespace {

// Gives up the temporary file, keeping the earlier file; returns `error`.
QString cancelled(QSaveFile& file, const QString& error) {
    file.cancelWriting();
    return error.isEmpty() ? QStringLiteral("Unknown error") : error;
}

} // namespace

QString save_file_atomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    // QSaveFile keeps small writes in its buffer, and its commit() does not notice when writing
    // that buffer out fails: the bytes are flushed and checked here, before anything is renamed.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        return cancelled(file, file.errorString());
    }
    const std::string sync_error = sync_file_data(file.handle());
    if (!sync_error.empty()) {
        return cancelled(file, QString::fromStdString(sync_error));
    }
    if (!file.commit()) {
        return file.errorString();
    }
    sync_folder(QFileInfo(path).absoluteDir().filesystemAbsolutePath());
    return {};
}

} // namespace taldor
