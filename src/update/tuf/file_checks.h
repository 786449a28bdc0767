#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace taldor::tuf {

// Throws LengthOrHashMismatch when `data` is not `length` bytes long (if a length is given) or one of
// `hashes` differs from its digest; an algorithm this client cannot compute counts as a mismatch.
void verify_length_and_hashes(std::string_view data, std::optional<std::uint64_t> length,
                              const std::map<std::string, std::string>& hashes, const std::string& what);

} // namespace taldor::tuf
