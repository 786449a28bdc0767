#pragma once

#include <QString>
#include <stdexcept>

namespace taldor::update {

// The update archive could not be read or holds an entry that may not be unpacked; the message
// is the text shown to the user.
class UpdateArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Unpacks a .tar.gz update archive into the folder `destination` (created when missing).
// Refused, before anything is written: absolute paths, ".." pieces, symbolic links whose target
// is absolute or leads out of the folder, hard links to anything outside it, and device files,
// pipes and sockets. Throws UpdateArchiveError.
void unpack_update_archive(const QString& archive_path, const QString& destination);

} // namespace taldor::update
