/*
 * Keeps the client's local copy of the repository metadata current and fetches the files it lists.
 * A refresh builds a new trusted set from the stored root.json, then takes in newer roots, the
 * timestamp, the snapshot and the targets in that order, since each step reads what the step
 * before it left in the set. Downloaded metadata is written to the metadata folder only after the
 * set has accepted it. Lookups and target downloads then work from that set, and m_refreshed tells
 * whether the last refresh got through all its steps.
 */
#include "updater.h"

#include "errors.h"
#include "file_checks.h"
#include "local_storage.h"

#include <set>
#include <tuple>

namespace taldor::tuf {

namespace {

// An empty address stays empty, so download_target can still tell that none was configured. Any
// other gets a closing slash, because file names are appended to it directly.
std::string with_slash(std::string url) {
    if (!url.empty() && url.back() != '/') {
        url.push_back('/');
    }
    return url;
}

// The keys a role is signed with, as the root describes them: a change means the keys rotated.
std::set<std::tuple<std::string, std::string, std::string>> role_keys(const Root& root,
                                                                      const std::string& role) {
    // A set makes the order of the key ids irrelevant. The type and public value are part of each
    // entry, so new key material under an unchanged id also counts as a change; an id without a
    // key entry gets two empty strings.
    std::set<std::tuple<std::string, std::string, std::string>> keys;
    for (const auto& keyid : root.roles.at(role).keyids) {
        const auto key = root.keys.find(keyid);
        keys.emplace(keyid, key == root.keys.end() ? std::string() : key->second.keytype,
                     key == root.keys.end() ? std::string() : key->second.public_value);
    }
    return keys;
}

// The name a consistent-snapshot repository serves a target under: its first hash (SHA-256 when
// listed) before the file name, in the same folder.
std::string hash_prefixed_path(const TargetFile& target) {
    // The target must list at least one hash, because begin() is dereferenced when there is no
    // SHA-256. With the hash "ab12", "plugins/x.zip" becomes "plugins/ab12.x.zip" and "x.zip"
    // becomes "ab12.x.zip".
    const auto sha256 = target.hashes.find("sha256");
    const std::string& hash = sha256 != target.hashes.end() ? sha256->second : target.hashes.begin()->second;
    const auto slash = target.path.rfind('/');
    if (slash == std::string::npos) {
        return hash + "." + target.path;
    }
    return target.path.substr(0, slash + 1) + hash + "." + target.path.substr(slash + 1);
}

} // namespace

std::string quote_file_name(const std::string& path) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        // As a plain char, a byte from 0x80 up can be negative, and the shift below would then
        // give an index outside DIGITS. The slash, 0x2F, gives DIGITS[2] and DIGITS[15], so "a/b"
        // becomes "a%2Fb". The percent sign is itself written as "%25", which keeps different
        // paths from getting the same name.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '_' || c == '.' || c == '-' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(DIGITS[byte >> 4]);
            out.push_back(DIGITS[byte & 0x0f]);
        }
    }
    return out;
}

Updater::Updater(UpdaterConfig config, std::shared_ptr<Fetcher> fetcher, Clock now)
    : m_config(std::move(config)), m_fetcher(std::move(fetcher)), m_now(std::move(now)) {
    m_config.metadata_base_url = with_slash(m_config.metadata_base_url);
    m_config.target_base_url = with_slash(m_config.target_base_url);
}

void Updater::refresh() {
    // Cleared first, so that a refresh that throws half way leaves trusted_targets() empty and
    // makes the next lookup refresh again. The reset also ends the life of the list that
    // trusted_targets() returned by reference earlier.
    m_refreshed = false;
    m_trusted.reset();
    load_root();
    load_timestamp();
    load_snapshot();
    load_targets();
    m_refreshed = true;
}

void Updater::load_root() {
    auto stored = read_file(m_config.metadata_dir / "root.json");
    if (!stored) {
        throw StorageError("the trusted root metadata " + (m_config.metadata_dir / "root.json").string() +
                           " cannot be read");
    }
    m_trusted = std::make_unique<TrustedMetadataSet>(std::move(*stored), m_now());
    // Taken before the rotations, so the comparison at the end spans all roots accepted in this
    // run and not just the last step.
    const auto timestamp_keys = role_keys(m_trusted->root(), TIMESTAMP_ROLE);
    const auto snapshot_keys = role_keys(m_trusted->root(), SNAPSHOT_ROLE);
    // Fixed before the loop because update_root raises the trusted version. With a stored root 3
    // and a limit of 32, versions 4 to 35 are asked for.
    const std::uint64_t first = m_trusted->root().version + 1;
    for (std::uint64_t version = first; version < first + m_config.max_root_rotations; ++version) {
        std::string bytes;
        try {
            bytes = download_metadata(std::to_string(version) + ".root.json", m_config.root_max_length);
        } catch (const DownloadError& error) {
            // A missing next version is the normal end of the chain. Other download failures end
            // the refresh, since a newer root might exist.
            if (error.failure() == DownloadFailure::NotFound) {
                break;
            }
            throw;
        }
        // Passed as a copy, so the same bytes can be stored afterwards. Storing each accepted root
        // at once lets the next refresh continue from it, even if a later step fails.
        m_trusted->update_root(bytes);
        persist(ROOT_ROLE, bytes);
    }
    // Checked only after the loop: a stored root that has expired may still lead to a newer one
    // that has not.
    m_trusted->check_final_root();
    // Fast-forward recovery: metadata signed by keys the root no longer trusts must not block
    // the new (possibly lower) versions.
    if (role_keys(m_trusted->root(), TIMESTAMP_ROLE) != timestamp_keys ||
        role_keys(m_trusted->root(), SNAPSHOT_ROLE) != snapshot_keys) {
        std::error_code ignored;
        // This must come before load_timestamp and load_snapshot, which would otherwise read these
        // files as their reference. A file that does not exist is no error here.
        std::filesystem::remove(m_config.metadata_dir / "timestamp.json", ignored);
        std::filesystem::remove(m_config.metadata_dir / "snapshot.json", ignored);
    }
}

void Updater::load_timestamp() {
    // The stored timestamp goes in first so that the downloaded one is measured against it. Unlike
    // the snapshot and targets, the timestamp is downloaded on every refresh, whatever is stored.
    if (auto stored = read_file(m_config.metadata_dir / "timestamp.json")) {
        try {
            m_trusted->update_timestamp(std::move(*stored));
        } catch (const RepositoryError&) {
            // An invalid stored file is no reference; the repository's answer decides.
        }
    }
    std::string bytes = download_metadata("timestamp.json", m_config.timestamp_max_length);
    // False means the repository still serves the trusted version, so the stored file needs no
    // rewrite.
    if (m_trusted->update_timestamp(bytes)) {
        persist(TIMESTAMP_ROLE, bytes);
    }
}

void Updater::load_snapshot() {
    if (auto stored = read_file(m_config.metadata_dir / "snapshot.json")) {
        try {
            m_trusted->update_snapshot(std::move(*stored), true);
            return; // the stored snapshot is the one the timestamp lists
        } catch (const RepositoryError&) {
        }
    }
    // load_timestamp must have succeeded, since the optional is dereferenced unchecked. Under
    // consistent snapshots version 7 is fetched as "7.snapshot.json", but persist stores it as
    // "snapshot.json", the name read above.
    const MetaFile& meta = m_trusted->timestamp()->snapshot_meta;
    const std::string name = m_trusted->root().consistent_snapshot
                                 ? std::to_string(meta.version) + ".snapshot.json"
                                 : "snapshot.json";
    // The length in the timestamp caps the download; the configured maximum applies only when none
    // is listed.
    std::string bytes = download_metadata(name, meta.length.value_or(m_config.snapshot_max_length));
    m_trusted->update_snapshot(bytes, false);
    persist(SNAPSHOT_ROLE, bytes);
}

void Updater::load_targets() {
    // A stored file that the set accepts saves the download; one it rejects with a RepositoryError
    // is replaced by the version the snapshot lists.
    if (auto stored = read_file(m_config.metadata_dir / "targets.json")) {
        try {
            m_trusted->update_targets(std::move(*stored));
            return;
        } catch (const RepositoryError&) {
        }
    }
    const auto meta = m_trusted->snapshot()->meta.find("targets.json");
    if (meta == m_trusted->snapshot()->meta.end()) {
        throw RepositoryError("snapshot metadata does not list targets.json");
    }
    const std::string name = m_trusted->root().consistent_snapshot
                                 ? std::to_string(meta->second.version) + ".targets.json"
                                 : "targets.json";
    std::string bytes = download_metadata(name, meta->second.length.value_or(m_config.targets_max_length));
    m_trusted->update_targets(bytes);
    persist(TARGETS_ROLE, bytes);
}

std::string Updater::download_metadata(const std::string& file_name, std::uint64_t max_length) {
    return m_fetcher->fetch(m_config.metadata_base_url + file_name, max_length);
}

void Updater::persist(const std::string& role, const std::string& bytes) const {
    write_file_atomically(m_config.metadata_dir / (role + ".json"), bytes);
}

// Compares the full target path exactly and returns a copy, which stays valid when a later refresh
// replaces the trusted set.
std::optional<TargetFile> Updater::get_targetinfo(const std::string& name) {
    if (!m_refreshed) {
        refresh();
    }
    for (const auto& target : trusted_targets()) {
        if (target.path == name) {
            return target;
        }
    }
    return std::nullopt;
}

const std::vector<TargetFile>& Updater::trusted_targets() const {
    // Gives the returned reference something to point to while there is no trusted list.
    static const std::vector<TargetFile> NONE;
    if (!m_refreshed || !m_trusted->targets()) {
        return NONE;
    }
    return m_trusted->targets()->targets;
}

std::filesystem::path Updater::default_target_path(const TargetFile& target) const {
    if (m_config.target_dir.empty()) {
        throw TufError("no target folder is configured for " + target.path);
    }
    // Quoting turns folders in the target path into part of one file name, so "plugins/x.zip"
    // lands directly in the target folder as "plugins%2Fx.zip". Lookup and download both use this
    // path and so find the same file.
    return m_config.target_dir / quote_file_name(target.path);
}

std::optional<std::filesystem::path> Updater::find_cached_target(const TargetFile& target,
                                                                 std::optional<std::filesystem::path> path) {
    const std::filesystem::path file = path ? *path : default_target_path(target);
    std::error_code error;
    // The size is compared first, which avoids reading and hashing a file that cannot match. When
    // file_size fails it returns the largest possible value, which then counts as a mismatch.
    if (!std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) != target.length) {
        return std::nullopt;
    }
    const auto bytes = read_file(file);
    if (!bytes) {
        return std::nullopt;
    }
    try {
        // A mismatch only means that the cache has nothing usable. Other exceptions reach the
        // caller.
        verify_length_and_hashes(*bytes, target.length, target.hashes, target.path);
    } catch (const LengthOrHashMismatch&) {
        return std::nullopt;
    }
    return file;
}

std::filesystem::path Updater::download_target(const TargetFile& target,
                                               std::optional<std::filesystem::path> path,
                                               std::optional<std::string> target_base_url) {
    // The root is read below for consistent_snapshot, so a trusted set must exist even when the
    // caller already holds a TargetFile.
    if (!m_refreshed) {
        refresh();
    }
    const std::string base = target_base_url ? with_slash(*target_base_url) : m_config.target_base_url;
    if (base.empty()) {
        throw TufError("no target base URL is configured for " + target.path);
    }
    const std::filesystem::path file = path ? *path : default_target_path(target);
    // The hash prefix is used only in the address; the local file name comes from the plain target
    // path.
    const std::string served =
        m_trusted->root().consistent_snapshot ? hash_prefixed_path(target) : target.path;
    std::string bytes;
    try {
        bytes = m_fetcher->fetch(base + served, target.length);
    } catch (const DownloadError& error) {
        // The listed length is the fetch limit, so going over it is reported as the same error as
        // a failed length check.
        if (error.failure() == DownloadFailure::TooLong) {
            throw LengthOrHashMismatch("target " + target.path + " is longer than the listed " +
                                       std::to_string(target.length) + " bytes");
        }
        throw;
    }
    // Runs before the write, so bytes that fail the check never replace the file at the
    // destination.
    verify_length_and_hashes(bytes, target.length, target.hashes, "target " + target.path);
    write_file_atomically(file, bytes);
    return file;
}

} // namespace taldor::tuf
