#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace taldor::tuf {

using TimePoint = std::chrono::system_clock::time_point;

inline const std::string ROOT_ROLE = "root";
inline const std::string TIMESTAMP_ROLE = "timestamp";
inline const std::string SNAPSHOT_ROLE = "snapshot";
inline const std::string TARGETS_ROLE = "targets";

struct Key {
    std::string keytype;
    std::string scheme;
    std::string public_value; // keyval.public; empty when the key has none
};

struct Role {
    std::vector<std::string> keyids; // unique
    std::uint64_t threshold = 1;
};

// What a parent role says about a metadata file: its version, and its length and hashes if listed.
struct MetaFile {
    std::uint64_t version = 1;
    std::optional<std::uint64_t> length;
    std::map<std::string, std::string> hashes;
};

struct TargetFile {
    std::string path;
    std::uint64_t length = 0;
    std::map<std::string, std::string> hashes; // never empty
    nlohmann::json custom;                     // null when the target has none
};

// The members every role's signed part has.
struct SignedHeader {
    std::string type;
    std::string spec_version;
    std::uint64_t version = 1;
    TimePoint expires;

    bool is_expired(TimePoint reference) const { return reference >= expires; }
};

struct Root : SignedHeader {
    bool consistent_snapshot = true;
    std::map<std::string, Key> keys;
    std::map<std::string, Role> roles; // root, timestamp, snapshot and targets at least
};

struct Timestamp : SignedHeader {
    MetaFile snapshot_meta;
};

struct Snapshot : SignedHeader {
    std::map<std::string, MetaFile> meta; // "targets.json" and delegated roles' files
};

struct Targets : SignedHeader {
    std::vector<TargetFile> targets;
};

// The members are checked as each role requires; a missing or malformed one, a `_type` other than
// the role's, a spec_version whose major is not 1, a version below 1 or a duplicate key ID in a
// role throw RepositoryError. Unknown members are ignored.
Root parse_root(const nlohmann::json& signed_json);
Timestamp parse_timestamp(const nlohmann::json& signed_json);
Snapshot parse_snapshot(const nlohmann::json& signed_json);
Targets parse_targets(const nlohmann::json& signed_json);

// "YYYY-MM-DDTHH:MM:SSZ"; throws RepositoryError for any other form.
TimePoint parse_expires(const std::string& text);
std::string format_expires(TimePoint time);

} // namespace taldor::tuf
