#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <string>

namespace taldor {

// Rounds to `decimals` places (negative counts as 0) on the exact binary value of `value`,
// an exact tie going to the even digit: the same as printing with that many decimals and
// reading the text back. 2.675 -> 2.67, 0.125 -> 0.12, 12.345 -> 12.35, 2.5 -> 2 at 0.
double round_to_decimals(double value, int decimals);

// `value` printed with exactly `decimals` places, correctly rounded (ties to even).
std::string fixed_text(double value, int decimals);

// The shortest text that reads back to the same double, in the style of JSON writers:
// "5.0" on whole values, exponent form below 1e-4 or from 1e16 ("1e-05", "1e+16"),
// "33.333333333333336". Non-finite values give "inf", "-inf" or "nan".
std::string shortest_text(double value);
QString shortest_qtext(double value);

// Fixed text with trailing zeros and a trailing point removed: (2.5, 2) -> "2.5",
// (3, 2) -> "3", (-0.0, 2) -> "-0".
QString trimmed_fixed_text(double value, int decimals);

// Reads a decimal number: optional blanks around, an optional sign, digits with at most one
// decimal point, an optional exponent. Anything else (commas, grouping blanks, currency
// signs, "inf", "nan", overflow to infinity) gives no value.
std::optional<double> parse_decimal(QStringView text);
std::optional<double> parse_decimal(std::string_view text);
// The same, but a well-formed number too large for a double gives plus or minus infinity,
// for callers that clamp it into a range ("1e400" typed into a bounded cell).
std::optional<double> parse_decimal_overflowing(QStringView text);

// Reads a whole number the way a lenient user would type it: optional blanks and sign,
// digits only. No value for anything else or for numbers outside the int range.
std::optional<int> parse_int(QStringView text);

// A value as a double: numbers (integers, floating values, false/true as 0/1) when finite,
// text and UTF-8 bytes read with parse_decimal. No value for anything else, for empty text
// and for values that are not finite.
std::optional<double> variant_to_double(const QVariant& value);

// The most decimals any setting of the program may ask for.
inline constexpr int MAX_DECIMALS = 4;

// A decimals setting clamped to 0 ... MAX_DECIMALS.
int clamp_decimals(int decimals);

// A decimals setting read from text: a whole number clamped to 0 ... MAX_DECIMALS, also when
// it is too long for an int (then its sign tells the end); anything else gives 0.
int decimals_setting(QStringView text);

// Clamps `value` into [low, high].
int clamp_int(int value, int low, int high);
double clamp_double(double value, double low, double high);

} // namespace taldor
