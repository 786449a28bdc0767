// The update client's metadata readers on arbitrary bytes: the signed envelope, each role's
// signed part, and a root that must be signed by its own keys. Every refusal is a TufError.
#include "update/tuf/errors.h"
#include "update/tuf/metadata.h"
#include "update/tuf/signed_envelope.h"
#include "update/tuf/trusted_metadata_set.h"

#include <cstdint>
#include <string>

namespace {

using namespace taldor::tuf;

// A fixed reference time, so that a run does not depend on the day.
const TimePoint REFERENCE_TIME = TimePoint(std::chrono::seconds(1'800'000'000));

template <typename Parse> void try_role(Parse parse, const nlohmann::json& signed_json) {
    try {
        parse(signed_json);
    } catch (const TufError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const SignedEnvelope envelope = parse_envelope(bytes, "fuzz.json");
        try_role(parse_root, envelope.signed_json);
        try_role(parse_timestamp, envelope.signed_json);
        try_role(parse_snapshot, envelope.signed_json);
        try_role(parse_targets, envelope.signed_json);
    } catch (const TufError&) {
    }
    try {
        const TrustedMetadataSet trusted(bytes, REFERENCE_TIME);
        trusted.check_final_root();
    } catch (const TufError&) {
    }
    return 0;
}
