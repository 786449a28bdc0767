/*
 * Takes a received metadata file apart and counts who signed it. parse_envelope limits the
 * nesting, parses the text and keeps the raw bytes together with the signed part and its canonical
 * form, over which signatures are verified. count_valid_signers goes from the role's key IDs to
 * the keys and then to the signatures, so a signature by a key outside the role is passed over. A
 * parsed envelope proves nothing about its origin until verify_threshold has accepted it.
 */
#include "signed_envelope.h"

#include "canonical_json.h"
#include "common/json_nesting.h"
#include "crypto.h"
#include "errors.h"

#include <set>

namespace taldor::tuf {

namespace {

bool key_verifies(const Key& key, const std::string& signature_hex, const std::string& message) {
    return key.keytype == "ed25519" && key.scheme == "ed25519" &&
           ed25519_verify(key.public_value, signature_hex, message);
}

} // namespace

SignedEnvelope parse_envelope(std::string bytes, const std::string& what) {
    SignedEnvelope envelope;
    // Nothing deeper than the limit reaches the parser, the canonical form or a copy.
    if (const std::string too_deep = json_nesting_error(bytes); !too_deep.empty()) {
        throw RepositoryError(what + " is not accepted: " + too_deep);
    }
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // test turns into a RepositoryError.
    nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        throw RepositoryError(what + " is not a JSON object");
    }
    const auto signed_it = document.find("signed");
    if (signed_it == document.end() || !signed_it->is_object()) {
        throw RepositoryError(what + " has no \"signed\" object");
    }
    const auto signatures_it = document.find("signatures");
    if (signatures_it == document.end() || !signatures_it->is_array()) {
        throw RepositoryError(what + " has no \"signatures\" list");
    }
    for (const auto& entry : *signatures_it) {
        if (!entry.is_object() || !entry.contains("keyid") || !entry["keyid"].is_string() ||
            !entry.contains("sig") || !entry["sig"].is_string()) {
            throw RepositoryError(what + ": a signature is not of the form {\"keyid\", \"sig\"}");
        }
        envelope.signatures.push_back({entry["keyid"].get<std::string>(), entry["sig"].get<std::string>()});
    }
    // The canonical form has to be made before the next line moves the signed part out of the
    // document.
    envelope.canonical_signed = encode_canonical(*signed_it);
    envelope.signed_json = std::move(*signed_it);
    envelope.bytes = std::move(bytes);
    return envelope;
}

std::size_t count_valid_signers(const SignedEnvelope& envelope, const std::map<std::string, Key>& keys,
                                const Role& role) {
    // Counting key material instead of IDs keeps one key from meeting a threshold of 2 by being
    // listed under two IDs: both insert the same pair, and the size stays 1.
    std::set<std::pair<std::string, std::string>> signers; // key type and public value
    for (const auto& keyid : role.keyids) {
        const auto key = keys.find(keyid);
        // The role names an ID that the root has no key for; it adds nothing to the count but is
        // no error.
        if (key == keys.end()) {
            continue;
        }
        for (const auto& signature : envelope.signatures) {
            // A bad signature does not end the search, so a later good one under the same ID still
            // counts. The first good one does, which saves further verifications.
            if (signature.keyid == keyid &&
                key_verifies(key->second, signature.sig, envelope.canonical_signed)) {
                signers.emplace(key->second.keytype, key->second.public_value);
                break;
            }
        }
    }
    return signers.size();
}

void verify_threshold(const SignedEnvelope& envelope, const std::map<std::string, Key>& keys,
                      const Role& role, const std::string& what) {
    const std::size_t count = count_valid_signers(envelope, keys, role);
    if (count < role.threshold) {
        throw BadSignature(what + " has " + std::to_string(count) + " valid signature(s), the threshold is " +
                           std::to_string(role.threshold));
    }
}

} // namespace taldor::tuf
