#pragma once

#include "metadata.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace taldor::tuf {

struct Signature {
    std::string keyid;
    std::string sig;
};

// A metadata file as received: its bytes, its signed part and that part's canonical form (what
// the signatures are made over), and its signatures.
struct SignedEnvelope {
    std::string bytes;
    nlohmann::json signed_json;
    std::string canonical_signed;
    std::vector<Signature> signatures;
};

// Throws RepositoryError when `bytes` is not a JSON object with a "signed" object and a list of
// {"keyid", "sig"} "signatures"; `what` names the file in the message.
SignedEnvelope parse_envelope(std::string bytes, const std::string& what);

// The number of distinct keys of `role` (looked up in `keys` by the role's key IDs) with a valid
// signature on the envelope. A key listed under two IDs, or signing twice, counts once; keys of a
// type or scheme this client does not know never count.
std::size_t count_valid_signers(const SignedEnvelope& envelope, const std::map<std::string, Key>& keys,
                                const Role& role);

// Throws BadSignature unless the role's threshold of keys signed.
void verify_threshold(const SignedEnvelope& envelope, const std::map<std::string, Key>& keys,
                      const Role& role, const std::string& what);

} // namespace taldor::tuf
