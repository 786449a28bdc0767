/*
 * Builds the metadata that the parsers in metadata.cpp read back. The work runs from the leaves
 * up: describe the target files, make and sign the targets, describe the signed bytes for the
 * snapshot, do the same for the timestamp, and sign the root with its own set of keys. The make
 * functions return only the unsigned part, and sign_metadata wraps it into the text to serve.
 * Versions and expiry times come from the caller and are not checked here.
 */
#include "repository_writer.h"

#include "canonical_json.h"
#include "crypto.h"
#include "errors.h"

namespace taldor::tuf {

namespace {

nlohmann::json header(const std::string& type, std::uint64_t version, TimePoint expires) {
    return {{"_type", type},
            {"spec_version", SPEC_VERSION},
            {"version", version},
            {"expires", format_expires(expires)}};
}

// Members that are not set are left out rather than written empty, because parse_hashes refuses an
// empty "hashes" object.
nlohmann::json meta_file_json(const MetaFile& file) {
    nlohmann::json out = {{"version", file.version}};
    if (file.length) {
        out["length"] = *file.length;
    }
    if (!file.hashes.empty()) {
        out["hashes"] = file.hashes;
    }
    return out;
}

} // namespace

SigningKey SigningKey::generate() {
    const Ed25519KeyPair pair = generate_ed25519_key();
    // The ID is computed from the public key object, the same form that public_object() puts into
    // the root, so the two stay in step.
    return {key_id(ed25519_public_key_object(pair.public_hex)), pair.public_hex, pair.private_hex};
}

nlohmann::json SigningKey::public_object() const {
    return ed25519_public_key_object(public_hex);
}

std::string sign_metadata(const nlohmann::json& signed_json, const std::vector<SigningKey>& keys) {
    // The signatures cover the canonical form, not the indented text returned below, so a reader
    // has to rebuild that form before verifying. The layout of the dump can therefore change
    // without breaking a signature.
    const std::string canonical = encode_canonical(signed_json);
    nlohmann::json signatures = nlohmann::json::array();
    for (const auto& key : keys) {
        signatures.push_back({{"keyid", key.keyid}, {"sig", ed25519_sign(key.private_hex, canonical)}});
    }
    const nlohmann::json document = {{"signatures", signatures}, {"signed", signed_json}};
    return document.dump(1, ' ', false) + "\n";
}

nlohmann::json make_root_signed(std::uint64_t version, TimePoint expires,
                                const std::map<std::string, RoleKeys>& roles, bool consistent_snapshot) {
    nlohmann::json out = header(ROOT_ROLE, version, expires);
    out["consistent_snapshot"] = consistent_snapshot;
    // Both start as empty objects because a member left null would not pass parse_root.
    out["keys"] = nlohmann::json::object();
    out["roles"] = nlohmann::json::object();
    for (const auto& [name, role] : roles) {
        nlohmann::json keyids = nlohmann::json::array();
        for (const auto& key : role.keys) {
            // A key used by several roles is stored once under its ID, while each role keeps its
            // own list of IDs.
            out["keys"][key.keyid] = key.public_object();
            keyids.push_back(key.keyid);
        }
        out["roles"][name] = {{"keyids", keyids}, {"threshold", role.threshold}};
    }
    return out;
}

nlohmann::json make_timestamp_signed(std::uint64_t version, TimePoint expires, const MetaFile& snapshot) {
    nlohmann::json out = header(TIMESTAMP_ROLE, version, expires);
    out["meta"] = {{"snapshot.json", meta_file_json(snapshot)}};
    return out;
}

nlohmann::json make_snapshot_signed(std::uint64_t version, TimePoint expires,
                                    const std::map<std::string, MetaFile>& meta) {
    nlohmann::json out = header(SNAPSHOT_ROLE, version, expires);
    out["meta"] = nlohmann::json::object();
    for (const auto& [name, file] : meta) {
        out["meta"][name] = meta_file_json(file);
    }
    return out;
}

nlohmann::json make_targets_signed(std::uint64_t version, TimePoint expires,
                                   const std::vector<TargetFile>& targets) {
    nlohmann::json out = header(TARGETS_ROLE, version, expires);
    // With no targets this stays {}, which parse_targets accepts. Entries are keyed by path, so of
    // two targets with the same path the later one remains.
    out["targets"] = nlohmann::json::object();
    for (const auto& target : targets) {
        nlohmann::json entry = {{"length", target.length}, {"hashes", target.hashes}};
        if (!target.custom.is_null()) {
            entry["custom"] = target.custom;
        }
        out["targets"][target.path] = entry;
    }
    return out;
}

// `bytes` must be exactly what is served, final newline included, since length and hash are taken
// from it; signing again afterwards means describing again.
MetaFile describe_metadata(std::uint64_t version, const std::string& bytes, bool with_length_and_hashes) {
    MetaFile file;
    file.version = version;
    if (with_length_and_hashes) {
        file.length = bytes.size();
        file.hashes = {{"sha256", sha256_hex(bytes)}};
    }
    return file;
}

TargetFile describe_target(const std::string& path, const std::string& bytes, nlohmann::json custom) {
    return {path,
            bytes.size(),
            {{"sha256", sha256_hex(bytes)}, {"sha512", sha512_hex(bytes)}},
            std::move(custom)};
}

} // namespace taldor::tuf
