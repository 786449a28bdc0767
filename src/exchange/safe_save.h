#pragma once

#include <QByteArray>
#include <QString>

namespace taldor {

// Replaces the file at `path` by `bytes` as a whole: they go to a temporary file beside it,
// which takes the file's place only once everything is written. A failure leaves the earlier
// file as it was and no temporary file behind. Gives the system's error text on failure,
// empty text on success.
QString save_file_atomically(const QString& path, const QByteArray& bytes);

} // namespace taldor
