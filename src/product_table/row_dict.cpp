/*
 * Converts rows to and from their JSON dictionary. Reading goes key by key through member, so a
 * missing key, or input that is not an object, leaves a text field empty and a number at its
 * starting value, with no error raised. Writing relies on ordered_json keeping insertion order, so
 * the order of the assignments is the order of the output. The two directions differ: both amounts
 * are written but not read back, and the unit label goes out under two keys.
 */
#include "row_dict.h"

#include "product_table/row_arithmetic.h"
#include "product_table/value_coercion.h"

#include <nlohmann/json.hpp>

namespace taldor {

namespace {

using json = nlohmann::ordered_json;

// Null means the key is absent or `data` is not an object; a key holding JSON null still gives a
// pointer, which the mark-up rule depends on. The pointer refers into `data` and must not outlive
// it.
const json* member(const json& data, const char* key) {
    if (!data.is_object()) {
        return nullptr;
    }
    const auto found = data.find(key);
    return found == data.end() ? nullptr : &*found;
}

QString text_of(const json& data, const char* key) {
    const json* value = member(data, key);
    return value != nullptr ? dict_text(*value) : QString();
}

// The first of two keys that holds a value, read by the text rule.
QString text_of_either(const json& data, const char* first, const char* second) {
    // An empty or zero first value also falls through: unit_name "" with unit_label "kg" gives
    // "kg".
    const json* value = member(data, first);
    if (value == nullptr || !dict_truthy(*value)) {
        value = member(data, second);
    }
    return value != nullptr ? dict_text(*value) : QString();
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

ProductRowData row_from_dict(const nlohmann::ordered_json& data, const GridSettings& settings) {
    ProductRowData row;
    row.articul = text_of(data, "articul");
    row.name = text_of(data, "name");
    row.description = text_of(data, "description");
    row.group = text_of(data, "group");
    row.color = text_of(data, "color");
    row.size = text_of(data, "size");
    row.unit_label = text_of_either(data, "unit_name", "unit_label");
    if (const json* unit_id = member(data, "unit_id")) {
        row.unit_id = dict_whole_number(*unit_id);
    }
    if (const json* quantity = member(data, "quantity")) {
        // An unreadable quantity becomes 0.0. Unlike cost and price, quantity is not rounded here.
        row.quantity = dict_number(*quantity).value_or(0.0);
    }
    if (const json* cost = member(data, "cost")) {
        row.cost = round_cost_price(dict_number(*cost).value_or(0.0), settings);
    }
    row.last_purchase_cost = text_of(data, "last_purchase_cost");
    // The default is set first so that an absent key keeps it. A key that is present but null, 0,
    // false or "" means an explicit mark-up of 0.0, while text that does not read as a number,
    // such as "abc", returns to the default.
    row.margin_percent = settings.default_margin_percent;
    if (const json* margin = member(data, "margin_percent")) {
        row.margin_percent =
            dict_truthy(*margin) ? dict_number(*margin).value_or(settings.default_margin_percent) : 0.0;
    }
    if (const json* price = member(data, "price")) {
        row.price = round_cost_price(dict_number(*price).value_or(0.0), settings);
    }
    row.barcode = text_of(data, "barcode");
    row.code = text_of(data, "code");
    row.icps = text_of(data, "icps");
    row.item_id = text_of_either(data, "id", "item_id");
    return row;
}

nlohmann::ordered_json row_to_dict(const ProductRowData& row) {
    json dict = json::object();
    dict["articul"] = utf8(row.articul);
    dict["name"] = utf8(row.name);
    dict["description"] = utf8(row.description);
    dict["group"] = utf8(row.group);
    dict["color"] = utf8(row.color);
    dict["size"] = utf8(row.size);
    dict["unit_name"] = utf8(row.unit_label);
    dict["unit_label"] = utf8(row.unit_label);
    // A missing ID is written as null rather than left out; dict_whole_number reads null as no
    // value, so it survives a round trip.
    dict["unit_id"] = row.unit_id.has_value() ? json(*row.unit_id) : json(nullptr);
    dict["quantity"] = row.quantity;
    dict["cost"] = row.cost;
    dict["cost_amount"] = row.cost_amount;
    dict["last_purchase_cost"] = utf8(row.last_purchase_cost);
    dict["margin_percent"] = row.margin_percent;
    dict["price"] = row.price;
    dict["price_amount"] = row.price_amount;
    dict["barcode"] = utf8(row.barcode);
    dict["code"] = utf8(row.code);
    dict["icps"] = utf8(row.icps);
    dict["id"] = utf8(row.item_id);
    return dict;
}

nlohmann::ordered_json rows_to_json_list(const std::vector<ProductRowData>& rows) {
    json list = json::array();
    for (const ProductRowData& row : rows) {
        list.push_back(row_to_dict(row));
    }
    return list;
}

} // namespace taldor
