/*
 * Builds signed update metadata in memory and writes it out in the layout that an update client
 * downloads. Root versions are signed as soon as they are published and kept as bytes, while
 * targets, snapshot and timestamp are signed anew by each write from the current keys, versions
 * and target contents. A change therefore reaches a client only after another write. The written
 * folder is then served under two fixed test URLs, without a network.
 */
#include "tuf_test_repository.h"

#include "update/tuf/crypto.h"
#include "update/tuf/local_storage.h"

namespace taldor::testing {

using namespace taldor::tuf;

TufTestRepository::TufTestRepository(bool consistent_snapshot)
    : m_consistent_snapshot(consistent_snapshot),
      m_expires(std::chrono::system_clock::now() + std::chrono::days(365)) {
    for (const auto& role : {ROOT_ROLE, TIMESTAMP_ROLE, SNAPSHOT_ROLE, TARGETS_ROLE}) {
        m_roles[role].keys = {SigningKey::generate()};
        m_versions[role] = 1;
    }
    // Must follow the loop, because the root lists the keys of all four roles. This becomes root
    // version 1.
    publish_root(m_roles[ROOT_ROLE].keys);
}

void TufTestRepository::add_target(const std::string& path, const std::string& bytes) {
    m_targets[path] = bytes;
}

void TufTestRepository::set_version(const std::string& role, std::uint64_t version) {
    m_versions[role] = version;
}

void TufTestRepository::rotate_key(const std::string& role) {
    // Copied before the key is replaced. When the root key itself is rotated, the old key has to
    // sign as well, or a client that trusts only the previous root could not accept the new one.
    std::vector<SigningKey> signers = m_roles[ROOT_ROLE].keys;
    m_roles[role].keys = {SigningKey::generate()};
    if (role == ROOT_ROLE) {
        signers.push_back(m_roles[ROOT_ROLE].keys.front());
    }
    publish_root(signers);
}

void TufTestRepository::publish_root(const std::vector<SigningKey>& signers) {
    // The root's version comes from the number of roots published so far and not from m_versions,
    // so set_version has no effect on it.
    const std::uint64_t version = m_roots.size() + 1;
    m_roots.push_back(
        sign_metadata(make_root_signed(version, m_expires, m_roles, m_consistent_snapshot), signers));
}

std::string TufTestRepository::root_bytes(std::uint64_t version) const {
    // Versions count from 1. Version 0 wraps around to a huge index, and at() throws for it just
    // as for a version not published yet.
    return m_roots.at(version - 1);
}

void TufTestRepository::write(const std::filesystem::path& folder) const {
    const auto metadata = folder / "metadata";
    for (std::uint64_t version = 1; version <= m_roots.size(); ++version) {
        write_file_atomically(metadata / (std::to_string(version) + ".root.json"), m_roots[version - 1]);
    }
    std::vector<TargetFile> targets;
    for (const auto& [path, bytes] : m_targets) {
        targets.push_back(describe_target(path, bytes));
        const auto slash = path.rfind('/');
        // With consistent snapshots the hash goes before the file name and not before the folder:
        // "notes/readme.txt" becomes "notes/<hash>.readme.txt". Without a slash, npos + 1 wraps to
        // 0, so the folder part is empty and the whole path is the file name.
        const std::string served = m_consistent_snapshot
                                       ? path.substr(0, slash + 1) + sha256_hex(bytes) + "." +
                                             path.substr(slash == std::string::npos ? 0 : slash + 1)
                                       : path;
        write_file_atomically(folder / "targets" / served, bytes);
    }
    const auto versioned = [this](const std::string& role) {
        const std::string plain = role + ".json";
        return m_consistent_snapshot ? std::to_string(m_versions.at(role)) + "." + plain : plain;
    };
    // The order is fixed from here on: the snapshot describes the finished targets file, and the
    // timestamp describes the finished snapshot file, so each must be signed before its parent is
    // built.
    const std::string targets_bytes = sign_metadata(
        make_targets_signed(m_versions.at(TARGETS_ROLE), m_expires, targets), m_roles.at(TARGETS_ROLE).keys);
    write_file_atomically(metadata / versioned(TARGETS_ROLE), targets_bytes);
    const std::string snapshot_bytes = sign_metadata(
        make_snapshot_signed(
            m_versions.at(SNAPSHOT_ROLE), m_expires,
            {{"targets.json", describe_metadata(m_versions.at(TARGETS_ROLE), targets_bytes, false)}}),
        m_roles.at(SNAPSHOT_ROLE).keys);
    write_file_atomically(metadata / versioned(SNAPSHOT_ROLE), snapshot_bytes);
    // The timestamp keeps its plain name in both modes, because a client has to fetch it before it
    // knows any version number.
    write_file_atomically(metadata / "timestamp.json",
                          sign_metadata(make_timestamp_signed(m_versions.at(TIMESTAMP_ROLE), m_expires,
                                                              describe_metadata(m_versions.at(SNAPSHOT_ROLE),
                                                                                snapshot_bytes, true)),
                                        m_roles.at(TIMESTAMP_ROLE).keys));
}

std::shared_ptr<FolderFetcher> serve_repository_folder(const std::filesystem::path& folder) {
    return std::make_shared<FolderFetcher>(std::map<std::string, std::filesystem::path>{
        {TEST_METADATA_URL, folder / "metadata"}, {TEST_TARGETS_URL, folder / "targets"}});
}

} // namespace taldor::testing
