#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace taldor::tuf {

// The whole file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `path`, checks every byte written and synced to the
// disk, and only then renames it over `path`: a reader sees the old file or the new one, never a
// part, and a failure (a full disk included) leaves the old file byte for byte. Creates the
// folder if needed. Throws StorageError.
void write_file_atomically(const std::filesystem::path& path, const std::string& bytes);

} // namespace taldor::tuf
