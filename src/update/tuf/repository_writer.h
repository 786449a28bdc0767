#pragma once

#include "metadata.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace taldor::tuf {

inline const std::string SPEC_VERSION = "1.0.31";

// An ed25519 key of the repository; `private_hex` is empty for a key that only verifies.
struct SigningKey {
    std::string keyid;
    std::string public_hex;
    std::string private_hex;

    static SigningKey generate();
    nlohmann::json public_object() const;
};

// The keys of one role and how many of them must sign.
struct RoleKeys {
    std::vector<SigningKey> keys;
    std::uint64_t threshold = 1;
};

// The file a repository serves: {"signatures": [...], "signed": ...}, each key signing the
// canonical JSON of `signed_json`. Throws TufError for a key without its private half.
std::string sign_metadata(const nlohmann::json& signed_json, const std::vector<SigningKey>& keys);

// The `signed` objects of the four top-level roles. `roles` names the keys of root, timestamp,
// snapshot and targets.
nlohmann::json make_root_signed(std::uint64_t version, TimePoint expires,
                                const std::map<std::string, RoleKeys>& roles, bool consistent_snapshot);
nlohmann::json make_timestamp_signed(std::uint64_t version, TimePoint expires, const MetaFile& snapshot);
nlohmann::json make_snapshot_signed(std::uint64_t version, TimePoint expires,
                                    const std::map<std::string, MetaFile>& meta);
nlohmann::json make_targets_signed(std::uint64_t version, TimePoint expires,
                                   const std::vector<TargetFile>& targets);

// What a parent lists about a metadata file: its version and, when asked, its length and SHA-256.
MetaFile describe_metadata(std::uint64_t version, const std::string& bytes, bool with_length_and_hashes);
// A target file's length and SHA-256 and SHA-512 hashes.
TargetFile describe_target(const std::string& path, const std::string& bytes,
                           nlohmann::json custom = nullptr);

} // namespace taldor::tuf
