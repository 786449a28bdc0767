#pragma once

#include "update/tuf/folder_fetcher.h"
#include "update/tuf/repository_writer.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace taldor::testing {

// A small update repository built with the signing helpers: one fresh ed25519 key per role,
// versions that tests move up or down, and files written the way the repository serves them.
class TufTestRepository {
public:
    explicit TufTestRepository(bool consistent_snapshot = true);

    void add_target(const std::string& path, const std::string& bytes);
    void set_version(const std::string& role, std::uint64_t version);
    // Gives `role` a new key and publishes the next root version, signed by the old and the new root keys.
    void rotate_key(const std::string& role);
    std::string root_bytes(std::uint64_t version) const;
    std::uint64_t root_version() const { return m_roots.size(); }

    // <folder>/metadata: every root version as N.root.json, targets, snapshot (versioned names in a
    // consistent-snapshot repository) and timestamp.json; <folder>/targets: the target files
    // (hash-prefixed names in a consistent-snapshot repository).
    void write(const std::filesystem::path& folder) const;

private:
    void publish_root(const std::vector<tuf::SigningKey>& signers);

    bool m_consistent_snapshot;
    tuf::TimePoint m_expires;
    std::map<std::string, tuf::RoleKeys> m_roles;
    std::map<std::string, std::uint64_t> m_versions;
    std::vector<std::string> m_roots; // the bytes of root version i + 1
    std::map<std::string, std::string> m_targets;
};

// Where tests serve a repository folder written by TufTestRepository::write.
inline const std::string TEST_METADATA_URL = "https://updates.test/metadata/";
inline const std::string TEST_TARGETS_URL = "https://updates.test/targets/";

// Serves <folder>/metadata under TEST_METADATA_URL and <folder>/targets under TEST_TARGETS_URL.
std::shared_ptr<tuf::FolderFetcher> serve_repository_folder(const std::filesystem::path& folder);

} // namespace taldor::testing
