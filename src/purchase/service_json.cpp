/*
 * Checks and converts JSON values and QVariants without trusting their type: each function tests
 * what it was given and answers with nullptr, none or text when the value doesn't fit. The member
 * functions return pointers into the JSON passed in, so that object must outlive them. Whole
 * numbers from JSON and from QVariants pass through the same two helpers for doubles and text, so
 * both sources follow the same rules on fractions, blanks and range.
 */
#include "purchase/service_json.h"

#include "common/numbers.h"

#include <cmath>
#include <limits>

namespace taldor {

namespace {

// Finiteness is tested first because an infinity equals its own truncation and would pass the
// fraction test. 7.0 gives 7, while 7.5 gives none.
std::optional<qint64> whole_double(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value) {
        return std::nullopt;
    }
    // 2^63 is the first double beyond the range.
    if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
        // The lower bound itself is allowed: -2^63 is exact as a double and fits. Casting a value
        // outside the range would be undefined behaviour.
        return std::nullopt;
    }
    return static_cast<qint64>(value);
}

std::optional<qint64> whole_text(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    qsizetype start = 0;
    if (trimmed.front() == u'+' || trimmed.front() == u'-') {
        start = 1;
    }
    // A sign with no digit after it is no number.
    if (start == trimmed.size()) {
        return std::nullopt;
    }
    for (qsizetype i = start; i < trimmed.size(); ++i) {
        if (trimmed[i] < u'0' || trimmed[i] > u'9') {
            return std::nullopt;
        }
    }
    // The loop has settled the form, so what can still fail is the range: "9223372036854775808" is
    // all digits but one too large, and ok becomes false.
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

const nlohmann::json* usable_result(const nlohmann::json& answer) {
    if (!answer.is_object()) {
        return nullptr;
    }
    const auto ok = answer.find("ok");
    if (ok == answer.end() || !ok->is_boolean() || !ok->get<bool>()) {
        return nullptr;
    }
    const auto result = answer.find("result");
    if (result == answer.end() || !result->is_array()) {
        return nullptr;
    }
    // Points into the answer, which the caller must keep alive while using the list. An empty list
    // still gives a pointer, not nullptr.
    return &*result;
}

const nlohmann::json* present_member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const nlohmann::json* filled_member(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = present_member(object, key);
    if (value == nullptr) {
        return nullptr;
    }
    // Reading as double covers integers and fractions in one test. Text counts as empty only
    // without characters, so "0" is filled although the number 0 is not.
    const bool empty = (value->is_boolean() && !value->get<bool>()) ||
                       (value->is_number() && value->get<double>() == 0.0) ||
                       (value->is_string() && value->get_ref<const std::string&>().empty()) ||
                       ((value->is_array() || value->is_object()) && value->empty());
    return empty ? nullptr : value;
}

std::optional<qint64> json_integer(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        // is_number_integer holds for signed and unsigned storage alike. Unsigned values need
        // their own range check, as one above the qint64 maximum would otherwise turn negative in
        // the cast.
        if (value.is_number_unsigned()) {
            const auto unsigned_value = value.get<std::uint64_t>();
            if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
                return std::nullopt;
            }
            return static_cast<qint64>(unsigned_value);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        return whole_double(value.get<double>());
    }
    if (value.is_string()) {
        return whole_text(QString::fromStdString(value.get<std::string>()));
    }
    return std::nullopt;
}

std::optional<double> json_number(const nlohmann::json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (value.is_string()) {
        return parse_decimal(std::string_view(value.get_ref<const std::string&>()));
    }
    return std::nullopt;
}

QString json_text(const nlohmann::json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_null()) {
        return {};
    }
    if (value.is_number_integer()) {
        // dump writes the digits of the stored integer; a detour through double could change those
        // beyond 2^53.
        return QString::fromStdString(value.dump());
    }
    if (value.is_number_float()) {
        return shortest_qtext(value.get<double>());
    }
    return json_repr(value);
}

QString member_text(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = present_member(object, key);
    return value != nullptr ? json_text(*value) : QString();
}

QString json_repr(const nlohmann::json& value) {
    // With the replace handler, invalid UTF-8 in a string becomes a replacement character; the
    // default handler would throw while the text is being built.
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QVariant json_to_variant(const nlohmann::json& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_boolean()) {
        return QVariant(value.get<bool>());
    }
    if (value.is_number_integer()) {
        if (const std::optional<qint64> integer = json_integer(value)) {
            return QVariant(*integer);
        }
        // Reached by unsigned integers above the qint64 maximum. 9223372036854775808 becomes the
        // double 2^63, which variant_integer later refuses as out of range.
        return QVariant(value.get<double>());
    }
    if (value.is_number_float()) {
        return QVariant(value.get<double>());
    }
    if (value.is_string()) {
        return QVariant(QString::fromStdString(value.get<std::string>()));
    }
    return QVariant(json_repr(value));
}

// The type decides before any conversion, so a bool or an invalid QVariant ends in the default
// branch as none instead of being converted to 0 or 1.
std::optional<qint64> variant_integer(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
    case QMetaType::ULongLong: {
        const qulonglong unsigned_value = value.toULongLong();
        if (unsigned_value > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(unsigned_value);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return whole_double(value.toDouble());
    case QMetaType::QString:
        return whole_text(value.toString());
    default:
        return std::nullopt;
    }
}

} // namespace taldor
