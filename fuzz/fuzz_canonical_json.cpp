// The canonical JSON the update signatures are made over, on arbitrary JSON: the encoding of a
// value that reads back must read back to the same value and encode to the same bytes again.
#include "update/tuf/canonical_json.h"
#include "update/tuf/errors.h"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nlohmann::json value = nlohmann::json::parse(data, data + size, nullptr, false);
    if (value.is_discarded()) {
        return 0;
    }
    std::string canonical;
    try {
        canonical = taldor::tuf::encode_canonical(value);
    } catch (const taldor::tuf::RepositoryError&) {
        return 0; // a floating-point number has no canonical form
    }
    // The canonical form leaves control characters unescaped; such text is no JSON to read back.
    const nlohmann::json again = nlohmann::json::parse(canonical, nullptr, false);
    if (again.is_discarded()) {
        return 0;
    }
    if (again != value || taldor::tuf::encode_canonical(again) != canonical) {
        std::abort();
    }
    return 0;
}
