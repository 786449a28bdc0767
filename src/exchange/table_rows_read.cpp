// The table file read straight into rows. The document is parsed with simdjson; each row
// object's known members are picked out and converted by the row dictionary's rules (the same
// rules as row_from_dict). Whatever simdjson refuses is read again with the JSON library the
// other readers use, so both accept the same files and report the same errors.
#include "exchange/table_file.h"
#include "exchange/table_members.h"
#include "product_table/row_arithmetic.h"
#include "product_table/row_dict.h"
#include "product_table/value_coercion.h"

#include <simdjson.h>

namespace taldor {

namespace {

using Json = nlohmann::ordered_json;
using simdjson::dom::element;
using simdjson::dom::element_type;

// The value of an element whose type has been checked.
template <typename T> T value_of(element value) {
    T result{};
    if (value.get(result) != simdjson::SUCCESS) {
        return T{};
    }
    return result;
}

// A parsed value as the JSON library holds it, for the coercion rules.
Json to_json(element value) {
    switch (value.type()) {
    case element_type::ARRAY: {
        Json array = Json::array();
        for (element item : value_of<simdjson::dom::array>(value)) {
            array.push_back(to_json(item));
        }
        return array;
    }
    case element_type::OBJECT: {
        Json object = Json::object();
        for (const simdjson::dom::key_value_pair field : value_of<simdjson::dom::object>(value)) {
            object[std::string(field.key)] = to_json(field.value);
        }
        return object;
    }
    case element_type::INT64: {
        // The JSON library keeps numbers without a sign as unsigned.
        const auto number = value_of<std::int64_t>(value);
        return number >= 0 ? Json(static_cast<std::uint64_t>(number)) : Json(number);
    }
    case element_type::UINT64:
        return Json(value_of<std::uint64_t>(value));
    case element_type::DOUBLE:
        return Json(value_of<double>(value));
    case element_type::STRING:
        return Json(std::string(value_of<std::string_view>(value)));
    case element_type::BOOL:
        return Json(value_of<bool>(value));
    case element_type::NULL_VALUE:
        return Json(nullptr);
    }
    return Json(nullptr);
}

// The known members of one row object; a member given twice counts with its last value, as
// in the JSON library's objects.
class RowMembers {
public:
    explicit RowMembers(simdjson::dom::object object) {
        int expected = 0;
        for (const simdjson::dom::key_value_pair field : object) {
            const int member = find(field.key, expected);
            if (member >= 0) {
                m_values[member] = field.value;
                m_present[member] = true;
                expected = member + 1;
            }
        }
    }

    const element* get(TableMember member) const { return m_present[member] ? &m_values[member] : nullptr; }

    // The first of two members that holds a value, else the second (maybe absent).
    const element* either(TableMember first, TableMember second) const {
        const element* value = get(first);
        return value != nullptr && truthy(*value) ? value : get(second);
    }

private:
    // Members come in the written order, so the expected one is tried first.
    static int find(std::string_view key, int expected) {
        if (expected < KNOWN_MEMBER_COUNT && TABLE_MEMBER_NAMES[expected] == key) {
            return expected;
        }
        for (int member = 0; member < KNOWN_MEMBER_COUNT; ++member) {
            if (TABLE_MEMBER_NAMES[member] == key) {
                return member;
            }
        }
        return -1;
    }

    static bool truthy(element value) {
        if (value.type() == element_type::STRING) {
            return !value_of<std::string_view>(value).empty();
        }
        return dict_truthy(to_json(value));
    }

    std::array<element, KNOWN_MEMBER_COUNT> m_values{};
    std::array<bool, KNOWN_MEMBER_COUNT> m_present{};
};

QString text(const element* value) {
    if (value == nullptr) {
        return {};
    }
    if (value->type() == element_type::STRING) {
        const auto utf8 = value_of<std::string_view>(*value);
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).trimmed();
    }
    return dict_text(to_json(*value));
}

std::optional<double> number(element value) {
    return dict_number(to_json(value));
}

ProductRowData row_from_members(const RowMembers& members, const GridSettings& settings) {
    ProductRowData row;
    row.articul = text(members.get(ARTICUL));
    row.name = text(members.get(NAME));
    row.description = text(members.get(DESCRIPTION));
    row.group = text(members.get(GROUP));
    row.color = text(members.get(COLOR));
    row.size = text(members.get(SIZE));
    row.unit_label = text(members.either(UNIT_NAME, UNIT_LABEL));
    if (const element* unit_id = members.get(UNIT_ID)) {
        row.unit_id = dict_whole_number(to_json(*unit_id));
    }
    if (const element* quantity = members.get(QUANTITY)) {
        row.quantity = number(*quantity).value_or(0.0);
    }
    if (const element* cost = members.get(COST)) {
        row.cost = round_cost_price(number(*cost).value_or(0.0), settings);
    }
    row.last_purchase_cost = text(members.get(LAST_PURCHASE_COST));
    row.margin_percent = settings.default_margin_percent;
    if (const element* margin = members.get(MARGIN_PERCENT)) {
        const Json value = to_json(*margin);
        row.margin_percent =
            dict_truthy(value) ? dict_number(value).value_or(settings.default_margin_percent) : 0.0;
    }
    if (const element* price = members.get(PRICE)) {
        row.price = round_cost_price(number(*price).value_or(0.0), settings);
    }
    row.barcode = text(members.get(BARCODE));
    row.code = text(members.get(CODE));
    row.icps = text(members.get(ICPS));
    row.item_id = text(members.either(ID, ITEM_ID));
    return row;
}

// The rows of a file simdjson refused: the JSON library's objects through row_from_dict.
std::vector<ProductRowData> rows_read_slowly(const QByteArray& text, const GridSettings& settings) {
    std::vector<ProductRowData> rows;
    for (const Json& object : table_file_objects(text)) {
        rows.push_back(row_from_dict(object, settings));
    }
    return rows;
}

} // namespace

std::vector<ProductRowData> read_table_rows(const QString& path, const GridSettings& settings) {
    QByteArray bytes = read_table_bytes(path);
    const qsizetype size = bytes.size();
    bytes.reserve(size + static_cast<qsizetype>(simdjson::SIMDJSON_PADDING));
    simdjson::dom::parser parser;
    element document;
    if (parser.parse(bytes.constData(), static_cast<std::size_t>(size), false).get(document) !=
        simdjson::SUCCESS) {
        return rows_read_slowly(bytes, settings);
    }
    if (document.type() != element_type::ARRAY) {
        throw TableFileError("JSON must be a list of objects");
    }
    const auto array = value_of<simdjson::dom::array>(document);
    std::vector<ProductRowData> rows;
    rows.reserve(array.size());
    for (element item : array) {
        if (item.type() == element_type::OBJECT) {
            rows.push_back(row_from_members(RowMembers(value_of<simdjson::dom::object>(item)), settings));
        }
    }
    return rows;
}

} // namespace taldor
