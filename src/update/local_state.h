#pragma once

#include <QByteArray>
#include <QString>

namespace taldor::update {

// The update client's folders under the user's home: ~/.taldor/<client folder>/metadata
// (trusted metadata) and /targets (downloads).
struct LocalUpdateFolders {
    QString client_dir;
    QString metadata_dir;
    QString targets_dir;
};

// The name of the client's folder inside ~/.taldor.
inline const QString UPDATE_CLIENT_FOLDER = QStringLiteral("update-client");

LocalUpdateFolders local_update_folders(const QString& home_dir);

// Deletes the client's folder with the metadata and downloads; errors are ignored.
void reset_local_update_state(const LocalUpdateFolders& folders);

// Creates both folders with their parents; false when one could not be made.
bool ensure_local_update_folders(const LocalUpdateFolders& folders);

// Puts the trusted root in place when metadata/root.json is missing: a copy, byte for byte, of
// `shipped_root_path` when that file exists and copies, otherwise `embedded_root` (UTF-8 text)
// when it is not empty. A root.json already there is never touched. Failures are ignored: the
// client reports a missing or bad root itself. Returns whether a file was written.
bool install_trusted_root(const QString& metadata_dir, const QString& shipped_root_path,
                          const QByteArray& embedded_root);

} // namespace taldor::update
