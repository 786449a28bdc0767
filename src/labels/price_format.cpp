/*
 * Turns prices held as QVariant, JSON or double into rounded numbers and into text. The overloads
 * reduce their input to a double, with unreadable values counting as 0.0, and then share one
 * rounding helper, so for the same decimals display and label-file text show the same amount and
 * differ only in grouping and trailing zeros. The text functions do not clamp negatives; a caller
 * that wants that rounds with round_price_value() first.
 */
#include "price_format.h"

#include "common/numbers.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace taldor {

namespace {

double finite_or_zero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

double rounded(double value, int decimals, bool clamp_negative) {
    // Infinity and NaN are replaced before rounding, so they come out as 0.0 instead of reaching
    // the text helpers.
    double result = round_to_decimals(finite_or_zero(value), clamp_decimals(decimals));
    // -0.0 compares equal to 0.0, so -0.004 at 2 decimals is caught here even without
    // `clamp_negative`.
    if (result == 0.0 || (clamp_negative && result < 0.0)) {
        result = 0.0; // also turns -0.0 into 0.0, so no text ever reads "-0"
    }
    return result;
}

// "1234567.89" -> "1 234 567.89"; the sign stays in front of the first group.
QString group_thousands(const QString& plain) {
    const bool negative = plain.startsWith(u'-');
    const QString body = negative ? plain.mid(1) : plain;
    const qsizetype point = body.indexOf(u'.');
    const QString integer = point < 0 ? body : body.left(point);
    const QString fraction = point < 0 ? QString() : body.mid(point);
    QString grouped;
    for (qsizetype i = 0; i < integer.size(); ++i) {
        // Counts the digits still to come, so groups line up from the right: in "1234567" spaces
        // go before the 2 and the 5. `i > 0` keeps "123" from starting with a space.
        if (i > 0 && (integer.size() - i) % 3 == 0) {
            grouped += u' ';
        }
        grouped += integer.at(i);
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped + fraction;
}

QString display_text(double value, int decimals) {
    // Rounding and formatting must use the same clamped precision, otherwise the text could round
    // the value a second time.
    const int d = clamp_decimals(decimals);
    return group_thousands(trimmed_fixed_text(rounded(value, d, false), d));
}

QString csv_text(double value, int decimals) {
    const int d = clamp_decimals(decimals);
    return QString::fromStdString(fixed_text(rounded(value, d, false), d));
}

} // namespace

int price_decimal_places(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return 0;
    }
    return decimals_setting(value.toString());
}

double price_input_value(const QVariant& value) {
    return variant_to_double(value).value_or(0.0);
}

double price_input_value(const nlohmann::json& value) {
    if (value.is_number() || value.is_boolean()) {
        // JSON booleans are not numbers to the library, so they are mapped by hand: true counts as
        // 1.0, false as 0.0.
        return finite_or_zero(value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : value.get<double>());
    }
    if (value.is_string()) {
        return parse_decimal(value.get_ref<const std::string&>()).value_or(0.0);
    }
    return 0.0;
}

double round_price_value(const QVariant& value, int decimals, bool clamp_negative) {
    return rounded(price_input_value(value), decimals, clamp_negative);
}

double round_price_value(const nlohmann::json& value, int decimals, bool clamp_negative) {
    return rounded(price_input_value(value), decimals, clamp_negative);
}

QString format_price_value(const QVariant& value, int decimals) {
    return display_text(price_input_value(value), decimals);
}

QString format_price_value(const nlohmann::json& value, int decimals) {
    return display_text(price_input_value(value), decimals);
}

QString format_price_for_csv(const QVariant& value, int decimals) {
    return csv_text(price_input_value(value), decimals);
}

QString format_price_for_csv(const nlohmann::json& value, int decimals) {
    return csv_text(price_input_value(value), decimals);
}

double round_price_value(double value, int decimals, bool clamp_negative) {
    return rounded(value, decimals, clamp_negative);
}

QString format_price_value(double value, int decimals) {
    return display_text(value, decimals);
}

QString format_price_for_csv(double value, int decimals) {
    return csv_text(value, decimals);
}

double price_single_step(int decimals) {
    // Indexed by the number of decimals; the clamp to 0..4 keeps the index inside the five
    // entries. Whole-number prices step by 10, not by 1.
    static constexpr double STEPS[] = {10.0, 0.1, 0.01, 0.001, 0.0001};
    return STEPS[clamp_decimals(decimals)];
}

} // namespace taldor
