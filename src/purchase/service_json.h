#pragma once

#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>

namespace taldor {

// Reading the service's answers: every member is checked for its type before it is used.

// The `result` sequence of a usable answer (an object whose `ok` is true and whose `result` is
// a sequence); nullptr for any other answer.
const nlohmann::json* usable_result(const nlohmann::json& answer);

// The member `key` of an object when it is there and not null; nullptr otherwise (also when
// `object` is no object).
const nlohmann::json* present_member(const nlohmann::json& object, const char* key);

// The member `key` of an object when it holds something: not missing, null, false, zero, empty
// text or an empty container; nullptr otherwise.
const nlohmann::json* filled_member(const nlohmann::json& object, const char* key);

// A whole number: a JSON integer, a finite double without fraction, or text that reads as a
// whole number (blanks around allowed, "7.0" refused). Booleans and everything else give none.
std::optional<qint64> json_integer(const nlohmann::json& value);

// A number: a finite JSON number, or text that reads as a decimal number ("98.5", " 3 ").
// Booleans, "abc", "12,5" and everything else give none.
std::optional<double> json_number(const nlohmann::json& value);

// A value as display text: text as it is, null as empty text, integers as digits, other
// numbers in their shortest form, anything else as compact JSON.
QString json_text(const nlohmann::json& value);

// The member `key` of an object as display text (json_text); empty when it is missing or null.
QString member_text(const nlohmann::json& object, const char* key);

// A value for a log line: compact JSON.
QString json_repr(const nlohmann::json& value);

// A value as item data of a selector, kept as received: integers as qint64, other numbers as
// double, text as QString, booleans as bool, null as an invalid QVariant, the rest as JSON text.
QVariant json_to_variant(const nlohmann::json& value);

// An entry's data read as a whole number (qint64, int, a double without fraction, or text
// that reads as a whole number); none for anything else.
std::optional<qint64> variant_integer(const QVariant& value);

} // namespace taldor
