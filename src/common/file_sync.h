#pragma once

#include <filesystem>
#include <string>

// Putting written data on the disk itself, not only in the system's cache, before a file takes
// another's place: otherwise a power cut right after the rename can leave an empty or partial
// file where the old one was. Plain C++, so the update client's storage uses it too.
namespace taldor {

// Has the system write the data of the open file `descriptor` (a C runtime descriptor, as
// QFileDevice::handle() and fileno() give) to the disk. Empty on success, else the reason.
// A file system that cannot sync counts as success.
std::string sync_file_data(int descriptor);

// Has the system record the entries of `folder` (a rename in it) on the disk; a no-op where
// the system does that with the rename. Failures are ignored: the data is already safe.
void sync_folder(const std::filesystem::path& folder);

} // namespace taldor
