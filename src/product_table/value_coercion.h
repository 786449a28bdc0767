#pragma once

#include <QString>
#include <QVariant>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace taldor {

// How values written into the grid, or read from a row dictionary, become row fields.

// The text rule: an absent, empty or null value, a numeric zero and false give empty text;
// any other value gives its text form (a whole number as its digits, a double in its shortest
// form that reads back exactly, "5.0" for 5.0), trimmed of white space at both ends.
QString variant_text(const QVariant& value);
QString dict_text(const nlohmann::ordered_json& value);

// A value as a double: absent, empty or zero gives 0.0; text is read as a decimal number
// (a decimal comma does not read). No value when it does not convert or is not finite.
std::optional<double> variant_number(const QVariant& value);
std::optional<double> dict_number(const nlohmann::ordered_json& value);

// A value as a whole number: integers within range, doubles cut to their whole part, text of
// digits with an optional sign. No value for anything else (empty, false, fractions of text).
std::optional<int> variant_whole_number(const QVariant& value);
std::optional<int> dict_whole_number(const nlohmann::ordered_json& value);

// Whether a dictionary value counts as given: not null, not empty text, not zero, not false,
// not an empty array or object.
bool dict_truthy(const nlohmann::ordered_json& value);

} // namespace taldor
