/*
 * Turns loosely typed values, either QVariants from the grid or JSON values from a dictionary,
 * into text, doubles and ints. Each target has one function per source, and both dispatch on the
 * stored type and share the helpers above them for zero, range and text handling. Failure is
 * reported as an empty optional rather than an exception, which leaves the fallback to the caller.
 * The functions hold no state.
 */
#include "value_coercion.h"

#include "common/numbers.h"
#include "product_table/unit_value.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace taldor {

namespace {

// Bool is left out on purpose of the callers' logic: variant_text and variant_number test for it
// separately, and variant_whole_number refuses it.
bool is_integer_type(int type_id) {
    switch (type_id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool is_floating_type(int type_id) {
    return type_id == QMetaType::Double || type_id == QMetaType::Float;
}

// Zero, including negative zero, gives empty text, which keeps doubles in line with the integer
// branches.
QString number_text(double value) {
    if (value == 0.0) {
        return {};
    }
    return shortest_qtext(value);
}

std::optional<double> finite(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Blank text is a valid 0.0, while text that does not parse gives no value; callers can therefore
// tell "" from "abc".
std::optional<double> text_number(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return 0.0;
    }
    return parse_decimal(QStringView(trimmed));
}

// The range is checked before the cast because converting an out-of-range double to int is
// undefined behaviour. Truncation comes first, so 2147483647.9 becomes 2147483647 and passes,
// 2147483648.0 is refused, and -3.7 gives -3.
std::optional<int> whole_part(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double whole = std::trunc(value);
    if (whole < static_cast<double>(std::numeric_limits<int>::min()) ||
        whole > static_cast<double>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(whole);
}

// Compares in the value's own type so nothing is narrowed before the check. The lower bound is
// compiled only for signed types: cast to an unsigned type, the int minimum would wrap to a huge
// number and even 5 would be refused.
template <typename Integer> std::optional<int> in_int_range(Integer value) {
    if constexpr (std::is_signed_v<Integer>) {
        if (value < static_cast<Integer>(std::numeric_limits<int>::min())) {
            return std::nullopt;
        }
    }
    if (value > static_cast<Integer>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

QString variant_text(const QVariant& value) {
    const int type_id = value.typeId();
    if (!value.isValid()) {
        return {};
    }
    if (type_id == QMetaType::Bool) {
        return value.toBool() ? QStringLiteral("true") : QString();
    }
    if (is_integer_type(type_id)) {
        // Unsigned 64-bit values are read as unsigned, since those above the signed maximum would
        // not fit a qlonglong. The narrower unsigned types fit and take the signed path below.
        if (type_id == QMetaType::ULongLong || type_id == QMetaType::ULong) {
            const qulonglong number = value.toULongLong();
            return number == 0 ? QString() : QString::number(number);
        }
        const qlonglong number = value.toLongLong();
        return number == 0 ? QString() : QString::number(number);
    }
    if (is_floating_type(type_id)) {
        return number_text(value.toDouble());
    }
    if (type_id == QMetaType::QString) {
        return value.toString().trimmed();
    }
    // A UnitValue contributes only its label here; its ID is dropped.
    if (type_id == qMetaTypeId<UnitValue>()) {
        return value.value<UnitValue>().label.trimmed();
    }
    return value.toString().trimmed();
}

// Follows variant_text for JSON types. Arrays and objects are not refused but become their compact
// JSON text, so [1, 2] gives "[1,2]", and an empty array gives "[]" rather than empty text.
QString dict_text(const nlohmann::ordered_json& value) {
    using value_t = nlohmann::ordered_json::value_t;
    switch (value.type()) {
    case value_t::null:
    case value_t::discarded:
    case value_t::binary:
        return {};
    case value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QString();
    case value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
        return number == 0 ? QString() : QString::number(number);
    }
    case value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        return number == 0 ? QString() : QString::number(number);
    }
    case value_t::number_float:
        return number_text(value.get<double>());
    case value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>()).trimmed();
    case value_t::array:
    case value_t::object:
        return QString::fromStdString(value.dump()).trimmed();
    }
    return {};
}

std::optional<double> variant_number(const QVariant& value) {
    if (!value.isValid()) {
        return 0.0;
    }
    const int type_id = value.typeId();
    if (type_id == QMetaType::Bool || is_integer_type(type_id) || is_floating_type(type_id)) {
        return variant_to_double(value);
    }
    // A unit is refused before the general string conversion below is considered, so its label is
    // not tried as a number.
    if (type_id == qMetaTypeId<UnitValue>()) {
        return std::nullopt;
    }
    if (type_id == QMetaType::QString || value.canConvert<QString>()) {
        return text_number(value.toString());
    }
    return std::nullopt;
}

// Null reads as 0.0 and true as 1.0, but arrays, objects and binary values give no value. Integers
// pass through double, so those beyond 2^53 in magnitude may lose their last digits.
std::optional<double> dict_number(const nlohmann::ordered_json& value) {
    using value_t = nlohmann::ordered_json::value_t;
    switch (value.type()) {
    case value_t::null:
        return 0.0;
    case value_t::boolean:
        return value.get<bool>() ? 1.0 : 0.0;
    case value_t::number_integer:
    case value_t::number_unsigned:
    case value_t::number_float:
        return finite(value.get<double>());
    case value_t::string:
        return text_number(QString::fromStdString(value.get_ref<const std::string&>()));
    default:
        return std::nullopt;
    }
}

// Unlike variant_number, an invalid value gives no value instead of zero, so a missing ID stays
// distinct from ID 0. Doubles are cut, 7.9 to 7, whereas text must read as an integer by itself.
std::optional<int> variant_whole_number(const QVariant& value) {
    if (!value.isValid()) {
        return std::nullopt;
    }
    const int type_id = value.typeId();
    if (type_id == QMetaType::ULongLong || type_id == QMetaType::ULong) {
        return in_int_range(value.toULongLong());
    }
    if (is_integer_type(type_id)) {
        return in_int_range(value.toLongLong());
    }
    if (is_floating_type(type_id)) {
        return whole_part(value.toDouble());
    }
    if (type_id == QMetaType::QString) {
        return parse_int(value.toString());
    }
    return std::nullopt;
}

// Null and booleans reach the default branch and give no value, in contrast to dict_number, which
// reads them as 0.0 or 1.0.
std::optional<int> dict_whole_number(const nlohmann::ordered_json& value) {
    using value_t = nlohmann::ordered_json::value_t;
    switch (value.type()) {
    case value_t::number_integer:
        return in_int_range(value.get<std::int64_t>());
    case value_t::number_unsigned:
        return in_int_range(value.get<std::uint64_t>());
    case value_t::number_float:
        return whole_part(value.get<double>());
    case value_t::string:
        return parse_int(QString::fromStdString(value.get_ref<const std::string&>()));
    default:
        return std::nullopt;
    }
}

// Text is judged by length alone, without trimming or parsing: "0" and " " both count as given,
// although dict_number reads each as 0.0.
bool dict_truthy(const nlohmann::ordered_json& value) {
    using value_t = nlohmann::ordered_json::value_t;
    switch (value.type()) {
    case value_t::null:
    case value_t::discarded:
        return false;
    case value_t::boolean:
        return value.get<bool>();
    case value_t::number_integer:
    case value_t::number_unsigned:
    case value_t::number_float:
        return value.get<double>() != 0.0;
    case value_t::string:
        return !value.get_ref<const std::string&>().empty();
    case value_t::array:
    case value_t::object:
    case value_t::binary:
        return !value.empty();
    }
    return false;
}

} // namespace taldor
