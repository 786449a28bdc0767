#pragma once

#include "common/numbers.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace taldor::label_fields {

// How the label writers and the item dialogs read the members of a service record.

// A value's text form: text as it is, null as empty text, integers as digits, other numbers in
// their shortest form, anything else as compact JSON.
template <typename Json> QString value_text(const Json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.template get_ref<const std::string&>());
    }
    if (value.is_null()) {
        return {};
    }
    if (value.is_number_float()) {
        return shortest_qtext(value.template get<double>());
    }
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The member `key` of an object as text; empty when the object or the member is missing.
template <typename Json> QString member_text(const Json& object, const char* key) {
    if (!object.is_object()) {
        return {};
    }
    const auto found = object.find(key);
    return found == object.end() ? QString() : value_text(*found);
}

// The member `key` of an object when it is itself an object (a service record's `item`); an
// empty object otherwise.
const nlohmann::json& record_member(const nlohmann::json& object, const char* key);

// A member that may be a record (its `name` is taken) or a plain value (its text is taken).
QString named_member_text(const nlohmann::json& object, const char* key);

// A whole-number item ID: an integer, a double without fraction or text of digits.
std::optional<qint64> whole_id(const nlohmann::json& value);

// A number given as a JSON number or as decimal text (blanks around allowed); none otherwise.
std::optional<double> number_value(const nlohmann::json& value);

} // namespace taldor::label_fields
