/*
 * Reads loosely typed members of JSON service records and yields a reference, text or an optional
 * number instead of throwing on an unexpected shape. Missing or unsuitable values come back as an
 * empty object, empty text or `nullopt`, so callers can chain lookups without checking each step.
 */
#include "labels/json_fields.h"

#include <cmath>

namespace taldor::label_fields {

const nlohmann::json& record_member(const nlohmann::json& object, const char* key) {
    // Both this static and a found member are returned by reference, so the result of a hit lives
    // only as long as `object`.
    static const nlohmann::json EMPTY = nlohmann::json::object();
    if (!object.is_object()) {
        return EMPTY;
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? *found : EMPTY;
}

QString named_member_text(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return {};
    }
    return found->is_object() ? member_text(*found, "name") : value_text(*found);
}

std::optional<qint64> whole_id(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The bound lies below 2^63 (about 9.22e18), which keeps the cast in range. 42.0 gives 42,
        // while 42.5 and infinity give none.
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.0e18) {
            return static_cast<qint64>(number);
        }
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 number = value_text(value).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> number_value(const nlohmann::json& value) {
    std::optional<double> number;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        number = parse_decimal(value_text(value).trimmed());
    }
    // A finite check after both branches covers JSON numbers and parsed text alike; booleans, null
    // and containers arrive here with no number.
    if (number && !std::isfinite(*number)) {
        return std::nullopt;
    }
    return number;
}

} // namespace taldor::label_fields
