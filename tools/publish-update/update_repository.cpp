/*
 * Creates and updates a signed TUF repository on disk, with one key for its four roles. Creating
 * it writes the key file and the root. Later commands read that key back, take the target list and
 * versions from the metadata on disk, and sign new targets, snapshot and timestamp files, leaving
 * the root as it is. The snapshot describes the targets bytes and the timestamp describes the
 * snapshot bytes, so the three are signed together. Nothing is kept between calls except in the
 * files, and failures surface as exceptions.
 */
#include "update_repository.h"

#include "update/tuf/local_storage.h"
#include "update/tuf/metadata.h"
#include "update/tuf/repository_writer.h"

#include <nlohmann/json.hpp>

namespace taldor::publish {

namespace fs = std::filesystem;
using tuf::RoleKeys;
using tuf::SigningKey;

namespace {

const char* const TARGETS_FILE = "targets.json";
const char* const SNAPSHOT_FILE = "snapshot.json";
const char* const TIMESTAMP_FILE = "timestamp.json";

fs::path metadata_dir(const PublishOptions& options) {
    return options.repository / "metadata";
}

fs::path targets_dir(const PublishOptions& options) {
    return options.repository / "targets";
}

tuf::TimePoint expiry(const PublishOptions& options) {
    // TUF expiry dates have whole seconds, so the fraction is dropped.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return now + options.valid_for;
}

// Whether `inner` lies inside `outer` (both made absolute and normal first).
bool inside(const fs::path& inner, const fs::path& outer) {
    // weakly_canonical accepts a path whose last parts do not exist, which init_repository needs
    // for a key file that is still to be made.
    const fs::path a = fs::weakly_canonical(fs::absolute(inner));
    const fs::path b = fs::weakly_canonical(fs::absolute(outer));
    // Compares whole path components, so /data/repo2/key is not inside /data/repo. Reaching the
    // end of b means that a starts with all of it; equal paths count as inside too.
    auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end == b.end();
}

void check_key_outside_repository(const PublishOptions& options) {
    if (inside(options.key_file, options.repository)) {
        throw PublishError("the key file must not be inside the repository: " + options.key_file.string());
    }
}

std::string read_or_throw(const fs::path& path) {
    const std::optional<std::string> bytes = tuf::read_file(path);
    if (!bytes) {
        throw PublishError("cannot read " + path.string());
    }
    return *bytes;
}

SigningKey read_key(const PublishOptions& options) {
    check_key_outside_repository(options);
    const nlohmann::json key = nlohmann::json::parse(read_or_throw(options.key_file), nullptr, false);
    if (!key.is_object() || !key.contains("keyid") || !key.contains("public") || !key.contains("private")) {
        throw PublishError("not a key file: " + options.key_file.string());
    }
    return {key["keyid"].get<std::string>(), key["public"].get<std::string>(),
            key["private"].get<std::string>()};
}

void write_key(const PublishOptions& options, const SigningKey& key) {
    const nlohmann::json text = {
        {"keyid", key.keyid}, {"public", key.public_hex}, {"private", key.private_hex}};
    tuf::write_file_atomically(options.key_file, text.dump(2) + "\n");
    fs::permissions(options.key_file, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
}

// The signed part of a metadata file of the repository.
nlohmann::json signed_part(const PublishOptions& options, const char* file) {
    const nlohmann::json document =
        nlohmann::json::parse(read_or_throw(metadata_dir(options) / file), nullptr, false);
    if (!document.is_object() || !document.contains("signed")) {
        throw PublishError(std::string("not a metadata file: ") + file);
    }
    return document["signed"];
}

// A missing version counts as 0, so the next one signed is 1.
std::uint64_t version_of(const PublishOptions& options, const char* file) {
    return signed_part(options, file).value("version", std::uint64_t{0});
}

void write_metadata(const PublishOptions& options, const char* file, const std::string& bytes) {
    tuf::write_file_atomically(metadata_dir(options) / file, bytes);
}

// Signs the targets, then the snapshot listing them, then the timestamp listing the snapshot.
void sign_top_level(const PublishOptions& options, const SigningKey& key,
                    const std::vector<tuf::TargetFile>& targets, std::uint64_t targets_version,
                    std::uint64_t snapshot_version, std::uint64_t timestamp_version) {
    const tuf::TimePoint expires = expiry(options);
    const std::string targets_bytes =
        tuf::sign_metadata(tuf::make_targets_signed(targets_version, expires, targets), {key});
    const std::string snapshot_bytes = tuf::sign_metadata(
        tuf::make_snapshot_signed(
            snapshot_version, expires,
            {{TARGETS_FILE, tuf::describe_metadata(targets_version, targets_bytes, true)}}),
        {key});
    const std::string timestamp_bytes = tuf::sign_metadata(
        tuf::make_timestamp_signed(timestamp_version, expires,
                                   tuf::describe_metadata(snapshot_version, snapshot_bytes, true)),
        {key});
    // Nothing is written until all three are signed, so a signing error leaves the old files in
    // place. The timestamp goes last because a TUF client starts there to learn of a new snapshot.
    write_metadata(options, TARGETS_FILE, targets_bytes);
    write_metadata(options, SNAPSHOT_FILE, snapshot_bytes);
    write_metadata(options, TIMESTAMP_FILE, timestamp_bytes);
}

std::vector<tuf::TargetFile> current_targets(const PublishOptions& options) {
    return tuf::parse_targets(signed_part(options, TARGETS_FILE)).targets;
}

void sign_next_versions(const PublishOptions& options, const SigningKey& key,
                        const std::vector<tuf::TargetFile>& targets) {
    // Each file has its own counter: targets 3, snapshot 3 and timestamp 8 become 4, 4 and 9. TUF
    // clients reject a version lower than one they have seen, so the counters must not go back.
    sign_top_level(options, key, targets, version_of(options, TARGETS_FILE) + 1,
                   version_of(options, SNAPSHOT_FILE) + 1, version_of(options, TIMESTAMP_FILE) + 1);
}

} // namespace

void init_repository(const PublishOptions& options) {
    check_key_outside_repository(options);
    // Overwriting an existing key would lose the one that signs its repository.
    if (fs::exists(options.key_file)) {
        throw PublishError("the key file exists already: " + options.key_file.string());
    }
    if (fs::exists(metadata_dir(options) / "1.root.json")) {
        throw PublishError("the repository exists already: " + options.repository.string());
    }
    const SigningKey key = SigningKey::generate();
    write_key(options, key);
    // The root is published, so the key listed in it is given an empty private part; the full key
    // is used for signing.
    const RoleKeys role{{SigningKey{key.keyid, key.public_hex, {}}}, 1};
    const std::string root = tuf::sign_metadata(tuf::make_root_signed(1, expiry(options),
                                                                      {{tuf::ROOT_ROLE, role},
                                                                       {tuf::TIMESTAMP_ROLE, role},
                                                                       {tuf::SNAPSHOT_ROLE, role},
                                                                       {tuf::TARGETS_ROLE, role}},
                                                                      false),
                                                {key});
    write_metadata(options, "1.root.json", root);
    // The same bytes go under both names. TUF clients fetch newer roots by version number, and
    // 1.root.json is also the marker the check above looks for.
    write_metadata(options, "root.json", root);
    fs::create_directories(targets_dir(options));
    sign_top_level(options, key, {}, 1, 1, 1);
}

void add_target(const PublishOptions& options, const fs::path& file) {
    // Read first, so that a bad key stops the command before a file is changed.
    const SigningKey key = read_key(options);
    const std::string bytes = read_or_throw(file);
    const std::string name = file.filename().string();
    // Stored under the last path component, so /tmp/out/app.gz becomes app.gz and replaces an
    // earlier target of that name. The description below is made from the same bytes, so it fits
    // the stored copy.
    tuf::write_file_atomically(targets_dir(options) / name, bytes);
    std::vector<tuf::TargetFile> targets = current_targets(options);
    std::erase_if(targets, [&](const tuf::TargetFile& target) { return target.path == name; });
    targets.push_back(tuf::describe_target(name, bytes));
    sign_next_versions(options, key, targets);
}

void refresh_repository(const PublishOptions& options) {
    const SigningKey key = read_key(options);
    // Signs the same target list again with a new expiry and higher versions; the target files
    // themselves are not read.
    sign_next_versions(options, key, current_targets(options));
}

} // namespace taldor::publish
