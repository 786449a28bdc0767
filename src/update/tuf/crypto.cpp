/*
 * Wraps OpenSSL for hashing, ed25519 signatures and key IDs, with keys, signatures and digests
 * crossing the interface as hex text. Hex from callers is decoded by from_hex and its length
 * checked before OpenSSL sees it, and results go back through to_hex. Verification answers false
 * for malformed input, whereas signing, key generation and hashing throw TufError on failure. The
 * unique_ptr aliases free the OpenSSL objects on return and throw paths alike.
 */
#include "crypto.h"

#include "canonical_json.h"
#include "errors.h"

#include <memory>
#include <openssl/evp.h>

namespace taldor::tuf {

namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

constexpr std::size_t ED25519_KEY_BYTES = 32;
constexpr std::size_t ED25519_SIGNATURE_BYTES = 64;

const unsigned char* bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// EVP_Digest sets `size` to the digest's real length, 32 bytes for SHA-256, and only that part of
// the buffer is converted.
std::string digest(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out, &size, md, nullptr) != 1) {
        throw TufError("the digest could not be computed");
    }
    return to_hex(std::string_view(reinterpret_cast<const char*>(out), size));
}

// Gives 0 to 15 for a hex digit and -1 for any other character, which from_hex tests for; 'b'
// gives 1 + 10 = 11.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string to_hex(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // A negative char would shift to a negative index into DIGITS; as unsigned, 0xAF gives 10
        // and 15, hence "af".
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(DIGITS[byte >> 4]);
        out.push_back(DIGITS[byte & 0x0f]);
    }
    return out;
}

// Empty input yields an empty string and not nullopt, so callers that need a fixed size check it
// themselves. "4f" becomes 4 * 16 + 15 = 79.
std::optional<std::string> from_hex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_value(hex[i]);
        const int low = hex_value(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(high * 16 + low));
    }
    return out;
}

std::string sha256_hex(std::string_view data) {
    return digest(EVP_sha256(), data);
}

std::string sha512_hex(std::string_view data) {
    return digest(EVP_sha512(), data);
}

std::optional<std::string> digest_hex(const std::string& algorithm, std::string_view data) {
    if (algorithm == "sha256") {
        return sha256_hex(data);
    }
    if (algorithm == "sha512") {
        return sha512_hex(data);
    }
    return std::nullopt;
}

bool ed25519_verify(const std::string& public_hex, const std::string& signature_hex,
                    std::string_view message) {
    const auto public_key = from_hex(public_hex);
    const auto signature = from_hex(signature_hex);
    if (!public_key || public_key->size() != ED25519_KEY_BYTES || !signature ||
        signature->size() != ED25519_SIGNATURE_BYTES) {
        return false;
    }
    PkeyPtr key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes_of(*public_key), public_key->size()),
        &EVP_PKEY_free);
    MdCtxPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because ed25519 does its own hashing and takes the whole message in one
    // call.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // OpenSSL returns 0 for a wrong signature and may return a negative number for other errors,
    // so only exactly 1 counts as verified.
    return EVP_DigestVerify(context.get(), bytes_of(*signature), signature->size(), bytes_of(message),
                            message.size()) == 1;
}

Ed25519KeyPair generate_ed25519_key() {
    PkeyCtxPtr context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* raw = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &raw) != 1) {
        throw TufError("an ed25519 key could not be generated");
    }
    // Key generation hands over ownership of `raw`, so it is wrapped before anything below can
    // throw.
    PkeyPtr key(raw, &EVP_PKEY_free);
    std::string public_key(ED25519_KEY_BYTES, '\0');
    std::string private_key(ED25519_KEY_BYTES, '\0');
    // The sizes go in as buffer capacity and come back as bytes written.
    std::size_t public_size = public_key.size();
    std::size_t private_size = private_key.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(public_key.data()),
                                    &public_size) != 1 ||
        EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(private_key.data()),
                                     &private_size) != 1) {
        throw TufError("an ed25519 key could not be read back");
    }
    return {to_hex(public_key), to_hex(private_key)};
}

std::string ed25519_sign(const std::string& private_hex, std::string_view message) {
    const auto private_key = from_hex(private_hex);
    if (!private_key || private_key->size() != ED25519_KEY_BYTES) {
        throw TufError("the ed25519 private key is not 64 hex digits");
    }
    PkeyPtr key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes_of(*private_key), private_key->size()),
        &EVP_PKEY_free);
    MdCtxPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(ED25519_SIGNATURE_BYTES, '\0');
    std::size_t size = signature.size();
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       bytes_of(message), message.size()) != 1) {
        throw TufError("the ed25519 signature could not be made");
    }
    return to_hex(signature);
}

// The doubled braces around "public" make keyval an object; with single braces the JSON library
// would build a two-element array.
nlohmann::json ed25519_public_key_object(const std::string& public_hex) {
    return {{"keytype", "ed25519"}, {"scheme", "ed25519"}, {"keyval", {{"public", public_hex}}}};
}

// Hashing the canonical form makes the ID independent of member order and whitespace, but an added
// or changed member gives another ID.
std::string key_id(const nlohmann::json& public_key_object) {
    return sha256_hex(encode_canonical(public_key_object));
}

} // namespace taldor::tuf
