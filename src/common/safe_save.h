#pragma once

#include <QByteArray>
#include <QString>

namespace taldor {

// Replaces the file at `path` by `bytes` as a whole: they go to a temporary file beside it,
// which takes the file's place only once every byte has been written out, checked and synced
// to the disk. A failure (a full disk included) leaves the earlier file byte for byte and no
// temporary file behind. Every writer that replaces a file goes through here. Gives the
// system's error text on failure, empty text on success.
QString save_file_atomically(const QString& path, const QByteArray& bytes);

} // namespace taldor
