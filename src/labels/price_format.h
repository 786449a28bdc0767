#pragma once

#include <QString>
#include <QVariant>
#include <nlohmann/json_fwd.hpp>

namespace taldor {

// Prices and costs share one precision, the number of decimals `decimals` (clamped to 0..4
// by every function here). Rounding is to nearest with exact ties to the even digit, judged on
// the stored binary value (round_to_decimals).

// A configuration value read as the price precision: the trimmed text as a whole number,
// clamped to 0..4; empty or non-integer text ("2.5", "abc") gives 0.
int price_decimal_places(const QVariant& value);

// The value as a number: numbers as they are, text as a decimal with a point (blanks around
// allowed); anything else (absent, "12,5", other text, non-finite numbers) counts as 0.0.
double price_input_value(const QVariant& value);
double price_input_value(const nlohmann::json& value);

// Rounded to `decimals` places (whole-valued at 0); negative results become 0.0 when
// `clamp_negative` is set.
double round_price_value(const QVariant& value, int decimals, bool clamp_negative = true);
double round_price_value(const nlohmann::json& value, int decimals, bool clamp_negative = true);
double round_price_value(double value, int decimals, bool clamp_negative = true);

// Display text: sign kept, integer digits grouped in threes by plain spaces, trailing zeros and
// a trailing point removed ("1 250", "1 250.5", "-8").
QString format_price_value(const QVariant& value, int decimals);
QString format_price_value(const nlohmann::json& value, int decimals);
QString format_price_value(double value, int decimals);

// Label-file text: sign kept, no grouping, exactly `decimals` decimals ("1250.00", "-8").
QString format_price_for_csv(const QVariant& value, int decimals);
QString format_price_for_csv(const nlohmann::json& value, int decimals);
QString format_price_for_csv(double value, int decimals);

// Step of the price spin boxes: 10.0 at 0 decimals, otherwise 10^-decimals.
double price_single_step(int decimals);

} // namespace taldor
