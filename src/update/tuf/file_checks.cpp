/*
 * Compares downloaded bytes with an expected length and a set of hashes, stopping at the first
 * mismatch with an exception that names `what`.
 */
#include "file_checks.h"

#include "crypto.h"
#include "errors.h"

namespace taldor::tuf {

void verify_length_and_hashes(std::string_view data, std::optional<std::uint64_t> length,
                              const std::map<std::string, std::string>& hashes, const std::string& what) {
    if (length && data.size() != *length) {
        throw LengthOrHashMismatch(what + " is " + std::to_string(data.size()) + " bytes long, expected " +
                                   std::to_string(*length));
    }
    for (const auto& [algorithm, expected] : hashes) {
        const auto actual = digest_hex(algorithm, data);
        if (!actual) {
            throw LengthOrHashMismatch(what + ": the hash algorithm \"" + algorithm + "\" is not supported");
        }
        // A plain text comparison: digest_hex writes lower-case digits, so an expected hash in
        // upper case does not match.
        if (*actual != expected) {
            throw LengthOrHashMismatch(what + ": the " + algorithm + " hash does not match");
        }
    }
}

} // namespace taldor::tuf
