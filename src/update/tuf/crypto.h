#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace taldor::tuf {

std::string to_hex(std::string_view bytes);
// Lower- or upper-case hex to bytes; nullopt for an odd length or a character that is no hex digit.
std::optional<std::string> from_hex(std::string_view hex);

std::string sha256_hex(std::string_view data);
std::string sha512_hex(std::string_view data);
// The lower-case hex digest of `data` for "sha256" or "sha512"; nullopt for any other algorithm.
std::optional<std::string> digest_hex(const std::string& algorithm, std::string_view data);

// True when `signature_hex` (128 hex digits) is a valid ed25519 signature of `message` by the key
// `public_hex` (64 hex digits). Malformed keys or signatures simply do not verify.
bool ed25519_verify(const std::string& public_hex, const std::string& signature_hex,
                    std::string_view message);

struct Ed25519KeyPair {
    std::string public_hex;  // 32 bytes
    std::string private_hex; // the 32-byte seed
};

Ed25519KeyPair generate_ed25519_key();
// The hex signature of `message`; throws TufError when the private key is malformed.
std::string ed25519_sign(const std::string& private_hex, std::string_view message);

// {"keytype": "ed25519", "scheme": "ed25519", "keyval": {"public": ...}}
nlohmann::json ed25519_public_key_object(const std::string& public_hex);
// The key ID a new key gets: the SHA-256 of the canonical JSON of its public key object.
std::string key_id(const nlohmann::json& public_key_object);

} // namespace taldor::tuf
