#pragma once

#include "fetcher.h"
#include "metadata.h"
#include "trusted_metadata_set.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace taldor::tuf {

struct UpdaterConfig {
    std::filesystem::path metadata_dir; // holds the trusted root.json and the metadata accepted so far
    std::string metadata_base_url;
    std::string target_base_url;
    std::filesystem::path target_dir;
    // The most bytes a metadata file may have when its parent does not list its length.
    std::uint64_t root_max_length = 512000;
    std::uint64_t timestamp_max_length = 16384;
    std::uint64_t snapshot_max_length = 2000000;
    std::uint64_t targets_max_length = 5000000;
    std::uint64_t max_root_rotations = 32;
};

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The client side of an update repository: refresh() brings the top-level metadata up to date
// (root rotations, timestamp, snapshot, targets; delegations are not followed), then targets are
// looked up, found in the cache or downloaded and checked. Every failure is a TufError.
class Updater {
public:
    Updater(
        UpdaterConfig config, std::shared_ptr<Fetcher> fetcher,
        Clock now = [] { return std::chrono::system_clock::now(); });

    void refresh();
    // Refreshes first when refresh() has not succeeded yet; nullopt when the target is not listed.
    std::optional<TargetFile> get_targetinfo(const std::string& name);
    // `path` (or the default file in the target folder) when it exists with the listed length and hashes.
    std::optional<std::filesystem::path> find_cached_target(const TargetFile& target,
                                                            std::optional<std::filesystem::path> path = {});
    // Downloads the target (at most its listed length), checks every listed hash and writes it
    // atomically to `path` or to the target folder under the URL-quoted target path; returns the file.
    std::filesystem::path download_target(const TargetFile& target,
                                          std::optional<std::filesystem::path> path = {},
                                          std::optional<std::string> target_base_url = {});
    // Every top-level target of the trusted targets metadata; empty before a successful refresh.
    const std::vector<TargetFile>& trusted_targets() const;

private:
    void load_root();
    void load_timestamp();
    void load_snapshot();
    void load_targets();
    std::string download_metadata(const std::string& file_name, std::uint64_t max_length);
    void persist(const std::string& role, const std::string& bytes) const;
    std::filesystem::path default_target_path(const TargetFile& target) const;

    UpdaterConfig m_config;
    std::shared_ptr<Fetcher> m_fetcher;
    Clock m_now;
    std::unique_ptr<TrustedMetadataSet> m_trusted;
    bool m_refreshed = false;
};

// The path with every byte but letters, digits and "_.-~" written as %XX: one file name.
std::string quote_file_name(const std::string& path);

} // namespace taldor::tuf
