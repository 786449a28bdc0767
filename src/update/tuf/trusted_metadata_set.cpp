/*
 * Holds the metadata accepted so far and lets each new file in only after checking it against what
 * is already held. The order is fixed: root updates one version at a time, then timestamp,
 * snapshot and targets, each signed by keys from the current root and tied to the version its
 * parent lists. Expiry is measured against one reference time given at construction, so a long
 * update does not change its verdict midway. Failures are exceptions; some are thrown after the
 * new file has been stored, which the later steps take into account.
 */
#include "trusted_metadata_set.h"

#include "errors.h"
#include "file_checks.h"
#include "signed_envelope.h"

namespace taldor::tuf {

namespace {

void verify_role(const SignedEnvelope& envelope, const Root& root, const std::string& role,
                 const std::string& what) {
    // at() cannot miss for the four top-level roles, because parse_root refuses a root without
    // them.
    verify_threshold(envelope, root.keys, root.roles.at(role), what);
}

std::string version_text(std::uint64_t version) {
    return "version " + std::to_string(version);
}

} // namespace

// The starting root is checked against its own keys, which shows that it is intact but not where
// it came from; the caller vouches for that. Its expiry is not tested, so an old root can still
// lead to newer ones.
TrustedMetadataSet::TrustedMetadataSet(std::string root_bytes, TimePoint reference_time)
    : m_reference_time(reference_time) {
    const SignedEnvelope envelope = parse_envelope(std::move(root_bytes), "the trusted root metadata");
    m_root = parse_root(envelope.signed_json);
    verify_role(envelope, m_root, ROOT_ROLE, "the trusted root metadata");
}

void TrustedMetadataSet::update_root(std::string bytes) {
    const SignedEnvelope envelope = parse_envelope(std::move(bytes), "new root metadata");
    Root root = parse_root(envelope.signed_json);
    // A new root needs two approvals: the threshold of the trusted root, which hands over control,
    // and further down that of its own keys, which shows the new key holders can sign.
    verify_role(envelope, m_root, ROOT_ROLE,
                "root metadata " + version_text(root.version) + " (by the trusted root)");
    // Exactly one step is allowed: with version 3 trusted, 4 is taken while 3 and 5 are refused,
    // so no change of keys is skipped.
    if (root.version != m_root.version + 1) {
        throw RollbackError("root metadata has " + version_text(root.version) + ", expected " +
                            version_text(m_root.version + 1));
    }
    verify_role(envelope, root, ROOT_ROLE,
                "root metadata " + version_text(root.version) + " (by its own keys)");
    // Replaced only after both checks, so a refused file leaves the trusted root as it was.
    m_root = std::move(root);
}

// Kept apart from update_root so that expired roots in the middle of the chain can be passed
// through; call it once the last root has been loaded.
void TrustedMetadataSet::check_final_root() const {
    if (m_root.is_expired(m_reference_time)) {
        throw ExpiredMetadata("root metadata " + version_text(m_root.version) + " expired on " +
                              format_expires(m_root.expires));
    }
}

bool TrustedMetadataSet::update_timestamp(std::string bytes) {
    const SignedEnvelope envelope = parse_envelope(std::move(bytes), "timestamp metadata");
    Timestamp timestamp = parse_timestamp(envelope.signed_json);
    verify_role(envelope, m_root, TIMESTAMP_ROLE, "timestamp metadata");
    if (m_timestamp) {
        if (timestamp.version < m_timestamp->version) {
            throw RollbackError("timestamp metadata went back from " + version_text(m_timestamp->version) +
                                " to " + version_text(timestamp.version));
        }
        // The same version again changes nothing: the held timestamp stays and false tells the
        // caller there is no news.
        if (timestamp.version == m_timestamp->version) {
            return false;
        }
        if (timestamp.snapshot_meta.version < m_timestamp->snapshot_meta.version) {
            throw RollbackError("timestamp metadata lists snapshot " +
                                version_text(timestamp.snapshot_meta.version) + ", the trusted one listed " +
                                version_text(m_timestamp->snapshot_meta.version));
        }
    }
    // Stored before the expiry test on purpose of order: even when the test throws, the version
    // stays as the baseline against rollback, and update_snapshot repeats the test before relying
    // on it.
    m_timestamp = std::move(timestamp);
    check_final_timestamp();
    return true;
}

void TrustedMetadataSet::check_final_timestamp() const {
    if (m_timestamp->is_expired(m_reference_time)) {
        throw ExpiredMetadata("timestamp metadata " + version_text(m_timestamp->version) + " expired on " +
                              format_expires(m_timestamp->expires));
    }
}

void TrustedMetadataSet::update_snapshot(std::string bytes, bool from_local_storage) {
    if (!m_timestamp) {
        throw RepositoryError("snapshot metadata cannot be checked before the timestamp metadata");
    }
    check_final_timestamp();
    const MetaFile& expected = m_timestamp->snapshot_meta;
    // A stored copy may be older than the one the timestamp now lists, so its length and hashes
    // need not match. Its signatures are still verified, and it can serve as the baseline for the
    // comparison below.
    if (!from_local_storage) {
        verify_length_and_hashes(bytes, expected.length, expected.hashes, "snapshot metadata");
    }
    const SignedEnvelope envelope = parse_envelope(std::move(bytes), "snapshot metadata");
    Snapshot snapshot = parse_snapshot(envelope.signed_json);
    verify_role(envelope, m_root, SNAPSHOT_ROLE, "snapshot metadata");
    if (m_snapshot) {
        // Each file listed before must still be listed, at the same version or a higher one; new
        // names are accepted. If targets.json was at 7, a snapshot that lists 6 or omits it is
        // refused.
        for (const auto& [name, trusted] : m_snapshot->meta) {
            const auto it = snapshot.meta.find(name);
            if (it == snapshot.meta.end()) {
                throw RollbackError("snapshot metadata no longer lists " + name);
            }
            if (it->second.version < trusted.version) {
                throw RollbackError("snapshot metadata lists " + name + " " +
                                    version_text(it->second.version) + ", the trusted one listed " +
                                    version_text(trusted.version));
            }
        }
    }
    // Stored before the final check, so a local snapshot that is expired or behind the timestamp
    // throws but still guards against rollback when the next one arrives.
    m_snapshot = std::move(snapshot);
    check_final_snapshot();
}

void TrustedMetadataSet::check_final_snapshot() const {
    if (m_snapshot->is_expired(m_reference_time)) {
        throw ExpiredMetadata("snapshot metadata " + version_text(m_snapshot->version) + " expired on " +
                              format_expires(m_snapshot->expires));
    }
    if (m_snapshot->version != m_timestamp->snapshot_meta.version) {
        throw RollbackError("snapshot metadata has " + version_text(m_snapshot->version) +
                            ", the timestamp lists " + version_text(m_timestamp->snapshot_meta.version));
    }
}

void TrustedMetadataSet::update_targets(std::string bytes) {
    if (!m_snapshot) {
        throw RepositoryError("targets metadata cannot be checked before the snapshot metadata");
    }
    // Repeated because a snapshot that failed this check may still be held; targets must not be
    // accepted on its word.
    check_final_snapshot();
    const auto meta = m_snapshot->meta.find("targets.json");
    if (meta == m_snapshot->meta.end()) {
        throw RepositoryError("snapshot metadata does not list targets.json");
    }
    // Runs on the raw bytes before they are parsed, so content that differs from the snapshot's
    // listing does not reach the JSON parser.
    verify_length_and_hashes(bytes, meta->second.length, meta->second.hashes, "targets metadata");
    const SignedEnvelope envelope = parse_envelope(std::move(bytes), "targets metadata");
    Targets targets = parse_targets(envelope.signed_json);
    verify_role(envelope, m_root, TARGETS_ROLE, "targets metadata");
    if (targets.version != meta->second.version) {
        throw RollbackError("targets metadata has " + version_text(targets.version) +
                            ", the snapshot lists " + version_text(meta->second.version));
    }
    if (targets.is_expired(m_reference_time)) {
        throw ExpiredMetadata("targets metadata " + version_text(targets.version) + " expired on " +
                              format_expires(targets.expires));
    }
    // Unlike timestamp and snapshot, targets are stored only once the version and expiry tests
    // have passed, so a failure keeps the previous ones.
    m_targets = std::move(targets);
}

} // namespace taldor::tuf
