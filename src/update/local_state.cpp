/*
 * Manages the update client's folders on disk: derives their paths, deletes them, creates them and
 * puts a first root.json in place. The paths travel in a LocalUpdateFolders value that the
 * deleting and creating functions take. After a reset the folders have to be created again before
 * use.
 */
#include "update/local_state.h"

#include "common/safe_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace taldor::update {

LocalUpdateFolders local_update_folders(const QString& home_dir) {
    LocalUpdateFolders folders;
    folders.client_dir = QDir(home_dir).filePath(QStringLiteral(".taldor/") + UPDATE_CLIENT_FOLDER);
    folders.metadata_dir = QDir(folders.client_dir).filePath(QStringLiteral("metadata"));
    folders.targets_dir = QDir(folders.client_dir).filePath(QStringLiteral("targets"));
    return folders;
}

void reset_local_update_state(const LocalUpdateFolders& folders) {
    QDir(folders.client_dir).removeRecursively();
}

bool ensure_local_update_folders(const LocalUpdateFolders& folders) {
    return QDir().mkpath(folders.metadata_dir) && QDir().mkpath(folders.targets_dir);
}

bool install_trusted_root(const QString& metadata_dir, const QString& shipped_root_path,
                          const QByteArray& embedded_root) {
    const QString root_path = QDir(metadata_dir).filePath(QStringLiteral("root.json"));
    if (QFileInfo::exists(root_path)) {
        return false;
    }
    auto write_whole = [&root_path](const QByteArray& bytes) {
        return save_file_atomically(root_path, bytes).isEmpty();
    };
    if (!shipped_root_path.isEmpty()) {
        QFile shipped(shipped_root_path);
        if (shipped.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = shipped.readAll();
            // readAll() returns whatever it got before a read error, so error() is checked to keep
            // a cut-off root from being installed.
            if (shipped.error() == QFileDevice::NoError && write_whole(bytes)) {
                return true;
            }
        }
    }
    // Reached when the shipped file is unnamed, cannot be opened, fails while being read or cannot
    // be written.
    return !embedded_root.isEmpty() && write_whole(embedded_root);
}

} // namespace taldor::update
