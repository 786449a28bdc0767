#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace taldor::publish {

// The maker's side of the update repository: one ed25519 key signs the four top-level roles
// (root, timestamp, snapshot, targets), metadata is not consistent-snapshot, and the private
// key lives in a key file that the maker keeps outside the repository.
//
// Layout: <repo>/metadata/{1.root.json, root.json, timestamp.json, snapshot.json, targets.json}
// and <repo>/targets/<archive>. Every change signs new versions of targets, snapshot and
// timestamp; the root stays version 1.

struct PublishOptions {
    std::filesystem::path repository;
    std::filesystem::path key_file; // {"keyid", "public", "private"}; never inside the repository
    std::chrono::days valid_for{365};
};

// Thrown with a message for the maker.
class PublishError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates a repository with a fresh key (written to the key file, readable only by its owner)
// and no targets. Refuses to overwrite an existing key file or repository.
void init_repository(const PublishOptions& options);

// Adds (or replaces) a target file, named as the file, and signs new targets, snapshot and
// timestamp versions.
void add_target(const PublishOptions& options, const std::filesystem::path& file);

// Signs new targets, snapshot and timestamp versions with fresh expiry dates.
void refresh_repository(const PublishOptions& options);

} // namespace taldor::publish
