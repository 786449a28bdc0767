#pragma once

#include "metadata.h"

#include <optional>
#include <string>

namespace taldor::tuf {

// The metadata this client trusts during one refresh, and the checks each new file must pass
// before it joins them. Every check that needs a time uses the one reference time given at the
// start. Files come in the order root (rotations), timestamp, snapshot, targets.
class TrustedMetadataSet {
public:
    // `root_bytes` is the locally stored root: it must be signed by its own threshold (its expiry
    // is checked only by check_final_root).
    TrustedMetadataSet(std::string root_bytes, TimePoint reference_time);

    // Root N+1: signed by the thresholds of both the trusted and the new root, version exactly N+1.
    void update_root(std::string bytes);
    // Throws ExpiredMetadata when the trusted root expired.
    void check_final_root() const;

    // Returns false when the new timestamp has the trusted one's version: the trusted one stays.
    // A timestamp that passes every check but has expired is kept as the reference for rollback
    // checks and ExpiredMetadata is thrown.
    bool update_timestamp(std::string bytes);
    // `from_local_storage`: the stored snapshot, whose length and hashes are not compared with the
    // timestamp's (it may be older); it becomes the rollback reference even when it is not the final one.
    void update_snapshot(std::string bytes, bool from_local_storage);
    void update_targets(std::string bytes);

    const Root& root() const { return m_root; }
    const std::optional<Timestamp>& timestamp() const { return m_timestamp; }
    const std::optional<Snapshot>& snapshot() const { return m_snapshot; }
    const std::optional<Targets>& targets() const { return m_targets; }

private:
    void check_final_timestamp() const;
    void check_final_snapshot() const;

    TimePoint m_reference_time;
    Root m_root;
    std::optional<Timestamp> m_timestamp;
    std::optional<Snapshot> m_snapshot;
    std::optional<Targets> m_targets;
};

} // namespace taldor::tuf
