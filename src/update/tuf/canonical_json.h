#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace taldor::tuf {

// The canonical form signatures are made over: object keys sorted by their UTF-8 bytes, no
// whitespace, strings with only backslash and double quote escaped (every other byte written as
// it is), integers only. Throws RepositoryError on a floating-point number.
std::string encode_canonical(const nlohmann::json& value);

} // namespace taldor::tuf
