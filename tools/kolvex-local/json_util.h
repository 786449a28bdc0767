#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kolvex {

using Json = nlohmann::ordered_json;

// The service's answer envelope.
Json ok_envelope(Json result);
Json error_envelope(const std::string& error);

// A whole number from a JSON number (integral value only) or from a text of digits.
std::optional<long long> as_integer(const Json& value);
// A finite number from a JSON number or a decimal text.
std::optional<double> as_number(const Json& value);
// The member `key` of an object as text (numbers printed), or empty.
std::string text_member(const Json& object, const char* key);
std::string trimmed(const std::string& text);
std::string lowered_ascii(std::string text);

// Seconds since the Unix epoch, now.
long long unix_now();
// "2026-12-14T05:44:35.123Z"
std::string iso_utc_now();

} // namespace kolvex
