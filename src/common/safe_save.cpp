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
    // Unbuffered: QSaveFile would keep writes below 16 KB in its buffer, and its commit() does not
    // notice when writing that buffer out fails. Here every write reaches the system at once; a
    // short one (the disk filling up) is tried again for the rest, which then gives the system's
    // reason for the failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return file.errorString();
    }
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            return cancelled(file, file.errorString());
        }
        done += written;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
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
