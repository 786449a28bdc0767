// The row dictionary: the key/value form in which rows leave and enter the grid (JSON files,
// backups, Excel export and import, variations, the upload).
#include "product_table.h"
#include "product_table/value_coercion.h"

namespace taldor {

namespace {

using json = nlohmann::ordered_json;

const json* member(const json& data, const char* key) {
    if (!data.is_object()) {
        return nullptr;
    }
    const auto found = data.find(key);
    return found == data.end() ? nullptr : &*found;
}

QString text_of(const json& data, const char* key) {
    const json* value = member(data, key);
    return value != nullptr ? json_text(*value) : QString();
}

// The first of two keys that holds a value, read by the text rule.
QString text_of_either(const json& data, const char* first, const char* second) {
    const json* value = member(data, first);
    if (value == nullptr || !json_truthy(*value)) {
        value = member(data, second);
    }
    return value != nullptr ? json_text(*value) : QString();
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

ProductRowData ProductTable::_row_from_dict(const nlohmann::ordered_json& data) const {
    ProductRowData row;
    row.articul = text_of(data, "articul");
    row.name = text_of(data, "name");
    row.description = text_of(data, "description");
    row.group = text_of(data, "group");
    row.color = text_of(data, "color");
    row.size = text_of(data, "size");
    row.unit_label = text_of_either(data, "unit_name", "unit_label");
    if (const json* unit_id = member(data, "unit_id")) {
        row.unit_id = json_whole_number(*unit_id);
    }
    if (const json* quantity = member(data, "quantity")) {
        row.quantity = json_number(*quantity).value_or(0.0);
    }
    if (const json* cost = member(data, "cost")) {
        row.cost = _round_cost_price(json_number(*cost).value_or(0.0));
    }
    row.last_purchase_cost = text_of(data, "last_purchase_cost");
    row.margin_percent = _default_margin_percent;
    if (const json* margin = member(data, "margin_percent")) {
        row.margin_percent =
            json_truthy(*margin) ? json_number(*margin).value_or(_default_margin_percent) : 0.0;
    }
    if (const json* price = member(data, "price")) {
        row.price = _round_cost_price(json_number(*price).value_or(0.0));
    }
    row.barcode = text_of(data, "barcode");
    row.code = text_of(data, "code");
    row.icps = text_of(data, "icps");
    row.item_id = text_of_either(data, "id", "item_id");
    // cost_amount and price_amount are not read: they follow from quantity, cost and price.
    return row;
}

nlohmann::ordered_json ProductTable::row_to_dict(int row) const {
    if (!_is_row(row)) {
        return json::object();
    }
    const ProductRowData& data = _model->row_data(row);
    json dict = json::object();
    dict["articul"] = utf8(data.articul);
    dict["name"] = utf8(data.name);
    dict["description"] = utf8(data.description);
    dict["group"] = utf8(data.group);
    dict["color"] = utf8(data.color);
    dict["size"] = utf8(data.size);
    dict["unit_name"] = utf8(data.unit_label);
    dict["unit_label"] = utf8(data.unit_label);
    dict["unit_id"] = data.unit_id.has_value() ? json(*data.unit_id) : json(nullptr);
    dict["quantity"] = data.quantity;
    dict["cost"] = data.cost;
    dict["cost_amount"] = data.cost_amount;
    dict["last_purchase_cost"] = utf8(data.last_purchase_cost);
    dict["margin_percent"] = data.margin_percent;
    dict["price"] = data.price;
    dict["price_amount"] = data.price_amount;
    dict["barcode"] = utf8(data.barcode);
    dict["code"] = utf8(data.code);
    dict["icps"] = utf8(data.icps);
    dict["id"] = utf8(data.item_id);
    return dict;
}

std::vector<nlohmann::ordered_json> ProductTable::rows_as_dicts() const {
    std::vector<json> rows;
    rows.reserve(static_cast<size_t>(_model->rowCount()));
    for (int row = 0; row < _model->rowCount(); ++row) {
        rows.push_back(row_to_dict(row));
    }
    return rows;
}

nlohmann::ordered_json ProductTable::to_json_list() const {
    json list = json::array();
    for (int row = 0; row < _model->rowCount(); ++row) {
        list.push_back(row_to_dict(row));
    }
    return list;
}

} // namespace taldor
