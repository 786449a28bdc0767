/*
 * Holds the shop's data as one JSON document and answers lookups by walking its lists, with no
 * separate index to keep in step. The constructor runs the state through completed(), so the lists
 * exist before a const method reaches one with at(), which would throw on a missing name. Code
 * that adds a record takes its ID from next_id() and then appends to the same list. Pointers from
 * find() lead into the document, so appending to a list can invalidate pointers into that list.
 */
#include "shop.h"

#include "ean13.h"

#include <algorithm>

namespace kolvex {

namespace {

// completed() creates these lists, so a new kind of record needs its name here, or at() throws on
// a state that lacks it.
const char* const LISTS[] = {"units", "price_types", "groups",    "stocks",        "partners",     "colors",
                             "sizes", "items",       "price_log", "purchase_docs", "setprice_docs"};

} // namespace

Json named(long long id, const std::string& name) {
    Json record = Json::object();
    record["id"] = id;
    record["name"] = name;
    return record;
}

// Keeps empty parts: with "/", "a//b" gives "a", "" and "b", and an empty text gives one empty
// part. An empty separator is handled first because find() would match it without moving start,
// and the loop would not end.
std::vector<std::string> split_text(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    if (separator.empty()) {
        parts.push_back(text);
        return parts;
    }
    size_t start = 0;
    while (true) {
        const size_t found = text.find(separator, start);
        parts.push_back(text.substr(start, found == std::string::npos ? std::string::npos : found - start));
        if (found == std::string::npos) {
            break;
        }
        start = found + separator.size();
    }
    return parts;
}

Shop::Shop(Json state) : m_data(completed(std::move(state))) {}

Json Shop::empty_state() {
    Json state = Json::object();
    state["format"] = "kolvex-local-state";
    state["version"] = 1;
    state["units"] = Json::array({named(1, "шт")});
    state["price_types"] = Json::array({named(1, "Розничная")});
    Json root = named(1, "Товары");
    root["parent_id"] = nullptr;
    state["groups"] = Json::array({root});
    state["stocks"] = Json::array({named(1, "Основной склад")});
    state["partners"] = Json::array({named(1, "Поставщик")});
    return completed(std::move(state));
}

// A list of the wrong type is replaced by an empty one. Running this twice changes nothing more,
// which matters because the default state passes through here in empty_state() and again in the
// constructor.
Json Shop::completed(Json state) {
    if (!state.is_object()) {
        state = Json::object();
    }
    for (const char* name : LISTS) {
        if (!state.contains(name) || !state[name].is_array()) {
            state[name] = Json::array();
        }
    }
    if (!state.contains("generated_ean_serial") || !state["generated_ean_serial"].is_number_integer()) {
        state["generated_ean_serial"] = 0;
    }
    return state;
}

// Records with IDs 1, 2 and 5 give 6, and an empty list gives 1. Nothing is reserved: a second
// call before the record is appended returns the same ID.
long long Shop::next_id(const char* list_name) const {
    long long largest = 0;
    for (const Json& record : m_data.at(list_name)) {
        largest = std::max(largest, as_integer(record.value("id", Json())).value_or(0));
    }
    return largest + 1;
}

Json* Shop::find(const char* list_name, long long id) {
    for (Json& record : m_data[list_name]) {
        if (as_integer(record.value("id", Json())) == id) {
            return &record;
        }
    }
    return nullptr;
}

const Json* Shop::find(const char* list_name, long long id) const {
    for (const Json& record : m_data.at(list_name)) {
        if (as_integer(record.value("id", Json())) == id) {
            return &record;
        }
    }
    return nullptr;
}

std::vector<long long> Shop::items_with_barcode(const std::string& barcode) const {
    std::vector<long long> ids;
    for (const Json& item : m_data.at("items")) {
        const Json& barcodes = item.value("barcodes", Json::array());
        // The barcode is compared as a JSON string, so one stored as a number does not match.
        if (std::find(barcodes.begin(), barcodes.end(), Json(barcode)) != barcodes.end()) {
            ids.push_back(item.at("id").get<long long>());
        }
    }
    return ids;
}

std::vector<long long> Shop::items_with_code(const std::string& code) const {
    std::vector<long long> ids;
    for (const Json& item : m_data.at("items")) {
        if (!code.empty() && text_member(item, "code") == code) {
            ids.push_back(item.at("id").get<long long>());
        }
    }
    return ids;
}

std::string Shop::group_path(long long group_id) const {
    std::vector<std::string> names;
    std::optional<long long> current = group_id;
    // The limit of 64 levels ends the walk when parent links form a loop. Names are gathered from
    // the group up to its root, so they are joined in reverse below.
    for (int depth = 0; current && depth < 64; ++depth) {
        const Json* group = find("groups", *current);
        if (!group) {
            break;
        }
        names.push_back(text_member(*group, "name"));
        current = as_integer(group->value("parent_id", Json()));
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) {
            path += "/";
        }
        path += *it;
    }
    return path;
}

long long Shop::ensure_group_path(const std::vector<std::string>& names) {
    std::optional<long long> parent;
    long long current = 0;
    for (const std::string& name : names) {
        const Json* match = nullptr;
        for (const Json& group : m_data["groups"]) {
            // Comparing optionals lets an empty parent match groups without a parent, so the first
            // name is looked for among the roots. The same name under another parent is a
            // different group.
            if (text_member(group, "name") == name &&
                as_integer(group.value("parent_id", Json())) == parent) {
                match = &group;
                break;
            }
        }
        if (match) {
            current = match->at("id").get<long long>();
        } else {
            current = next_id("groups");
            Json group = named(current, name.c_str());
            group["parent_id"] = parent ? Json(*parent) : Json(nullptr);
            m_data["groups"].push_back(group);
        }
        parent = current;
    }
    return current;
}

long long Shop::ensure_named(const char* list_name, const std::string& name) {
    for (const Json& record : m_data[list_name]) {
        if (text_member(record, "name") == name) {
            return record.at("id").get<long long>();
        }
    }
    const long long id = next_id(list_name);
    m_data[list_name].push_back(named(id, name.c_str()));
    return id;
}

std::string Shop::name_of(const char* list_name, long long id) const {
    const Json* record = find(list_name, id);
    return record ? text_member(*record, "name") : std::string();
}

std::string Shop::next_item_code() const {
    // Starting at 100000 makes the first code 100001; smaller numeric codes do not affect the
    // result.
    long long largest = 100000;
    for (const Json& item : m_data.at("items")) {
        largest = std::max(largest, as_integer(item.value("code", Json())).value_or(0));
    }
    return std::to_string(largest + 1);
}

std::string Shop::generate_ean13() {
    long long serial = m_data["generated_ean_serial"].get<long long>();
    std::string code;
    do {
        // The serial goes up before the first try and is kept in the state, so the next call goes
        // on from there even if this code was never given to an item.
        ++serial;
        code = make_ean13("20", serial);
    } while (!items_with_barcode(code).empty());
    m_data["generated_ean_serial"] = serial;
    return code;
}

// A missing price and a price of zero both give 0.0; has_price() tells them apart.
double Shop::price_of(const Json& item, long long price_type_id) const {
    const Json& prices = item.value("prices", Json::object());
    const std::string key = std::to_string(price_type_id);
    return prices.contains(key) ? as_number(prices[key]).value_or(0.0) : 0.0;
}

bool Shop::has_price(const Json& item, long long price_type_id) const {
    const Json& prices = item.value("prices", Json::object());
    return prices.is_object() && prices.contains(std::to_string(price_type_id));
}

// Keys in prices are price type IDs as text, such as "1", the form price_of() and has_price() look
// up. The item may be a reference into the items list, since only price_log is appended to here.
void Shop::set_price(Json& item, long long price_type_id, double value, long long document_id) {
    if (!item.contains("prices") || !item["prices"].is_object()) {
        item["prices"] = Json::object();
    }
    item["prices"][std::to_string(price_type_id)] = value;
    Json entry = Json::object();
    entry["id"] = next_id("price_log");
    entry["item_id"] = item.at("id");
    entry["price_type_id"] = price_type_id;
    entry["value"] = value;
    entry["date"] = unix_now();
    entry["document_id"] = document_id > 0 ? Json(document_id) : Json(nullptr);
    m_data["price_log"].push_back(entry);
}

} // namespace kolvex
