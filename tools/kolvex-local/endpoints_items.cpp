// Catalogue items: search by barcode or code, extended entries, bulk import with matching.
#include "endpoints.h"

#include <algorithm>
#include <set>

namespace kolvex {

namespace {

// Gives null when the value is not an integer, which is how an item without a colour, size, group
// or unit appears in the extended entry.
Json named_ref(const Shop& shop, const char* list_name, const Json& id_value) {
    const std::optional<long long> id = as_integer(id_value);
    if (!id) {
        return nullptr;
    }
    Json ref = Json::object();
    ref["id"] = *id;
    ref["name"] = shop.name_of(list_name, *id);
    return ref;
}

// `stock` maps stock IDs, as text, to quantities. With {"1": 3, "2": 4} the result is 7 without a
// stock ID, 4 for stock 2 and 0 for stock 3. Values that are not numbers count as 0.
double stock_quantity(const Json& item, std::optional<long long> stock_id) {
    const Json& stock = item.value("stock", Json::object());
    if (!stock.is_object()) {
        return 0.0;
    }
    double total = 0.0;
    for (auto it = stock.begin(); it != stock.end(); ++it) {
        if (!stock_id || it.key() == std::to_string(*stock_id)) {
            total += as_number(it.value()).value_or(0.0);
        }
    }
    return total;
}

std::string joined(const Json& texts, const std::string& separator) {
    std::string out;
    for (const Json& text : texts) {
        if (!out.empty()) {
            out += separator;
        }
        // dump() would put quotes around a string, so strings are taken as plain text and only
        // other values are dumped.
        out += text.is_string() ? text.get<std::string>() : text.dump();
    }
    return out;
}

// The extended entry of one item, as "/v1/Item/GetExt" gives it.
Json extended_entry(const Shop& shop, const Json& item, long long price_type_id,
                    std::optional<long long> stock_id) {
    const long long id = item.at("id").get<long long>();
    const Json barcodes = item.value("barcodes", Json::array());
    Json described = Json::object();
    described["id"] = id;
    described["name"] = item.value("name", Json(""));
    described["description"] = item.value("description", Json(""));
    described["fullname"] = item.value("fullname", Json(""));
    described["articul"] = item.value("articul", Json(""));
    described["code"] = item.value("code", Json(""));
    described["barcodes"] = barcodes;
    // The first barcode in the item's list serves as the main one, so the order of the stored
    // barcodes matters.
    described["barcode"] = barcodes.empty() ? Json("") : barcodes.front();
    described["base_barcode"] = barcodes.empty() ? Json("") : barcodes.front();
    described["barcode_list"] = joined(barcodes, ",");
    described["color"] = named_ref(shop, "colors", item.value("color_id", Json()));
    described["size"] = named_ref(shop, "sizes", item.value("size_id", Json()));
    Json group = named_ref(shop, "groups", item.value("group_id", Json()));
    // Without a group the reference is null and has no ID to look a path up by.
    if (group.is_object()) {
        group["path"] = shop.group_path(group["id"].get<long long>());
    }
    described["group"] = group;
    described["unit"] = named_ref(shop, "units", item.value("unit_id", Json()));
    described["vat_value_id"] = item.value("vat_value_id", Json());
    described["icps"] = item.value("icps", Json(""));

    Json entry = Json::object();
    entry["item"] = described;
    entry["item_id"] = id;
    entry["id"] = id;
    // An item with no price of this type gets no `price` member at all, so a reader can tell a
    // missing price from a price of 0.
    if (shop.has_price(item, price_type_id)) {
        entry["price"] = shop.price_of(item, price_type_id);
    }
    entry["price_type_id"] = price_type_id;
    // Left out unless it is a number, in the same way as the price.
    if (item.contains("last_purchase_cost") && as_number(item["last_purchase_cost"])) {
        entry["last_purchase_cost"] = item["last_purchase_cost"];
    }
    Json quantity = Json::object();
    quantity["common"] = stock_quantity(item, stock_id);
    entry["quantity"] = quantity;
    return entry;
}

// An empty needle is found in every text, so callers must rule it out if that is not wanted.
bool contains_text(const std::string& haystack, const std::string& needle) {
    return lowered_ascii(haystack).find(lowered_ascii(needle)) != std::string::npos;
}

// Items for a search text: exact barcode, then exact code, then exact articul, then names
// containing the text.
std::vector<const Json*> search_items(const Shop& shop, const std::string& text) {
    std::vector<const Json*> found;
    // Without this, the name step below would match every item.
    if (text.empty()) {
        return found;
    }
    // An item that matches in several ways is listed once, at the place of its strongest match.
    std::set<long long> seen;
    // Each call goes through the whole item list and appends new matches in list order, so the
    // order of the four calls below is the ranking. The collected pointers lead into the shop's
    // list and hold only while that list is unchanged.
    auto add_where = [&](auto&& matches) {
        for (const Json& item : shop.list("items")) {
            const long long id = item.at("id").get<long long>();
            if (!seen.count(id) && matches(item)) {
                seen.insert(id);
                found.push_back(&item);
            }
        }
    };
    add_where([&](const Json& item) {
        const Json& barcodes = item.value("barcodes", Json::array());
        return std::find(barcodes.begin(), barcodes.end(), Json(text)) != barcodes.end();
    });
    add_where([&](const Json& item) { return text_member(item, "code") == text; });
    add_where([&](const Json& item) { return text_member(item, "articul") == text; });
    add_where([&](const Json& item) { return contains_text(text_member(item, "name"), text); });
    return found;
}

// Answers bare item IDs, and an empty array when nothing matches. If the body has both members,
// `barcode` decides and `code` is ignored.
Answer item_search(Shop& shop, const Json& body) {
    if (!body.is_object()) {
        return refusal("Request body must be an object");
    }
    std::vector<long long> ids;
    if (body.contains("barcode")) {
        ids = shop.items_with_barcode(text_member(body, "barcode"));
    } else if (body.contains("code")) {
        ids = shop.items_with_code(text_member(body, "code"));
    } else {
        return refusal("barcode or code is required");
    }
    return ok_answer(Json(ids));
}

// Works in two ways: with `ids` it describes exactly those items, otherwise it describes the
// matches of `search` up to `limit`. Both build their entries with extended_entry, for the same
// price type and stock.
Answer item_get_ext(Shop& shop, const Json& body) {
    if (!body.is_object()) {
        return refusal("Request body must be an object");
    }
    const long long price_type_id = as_integer(body.value("price_type_id", Json(1))).value_or(1);
    // Without a usable stock_id the quantities are summed over all stocks.
    const std::optional<long long> stock_id = as_integer(body.value("stock_id", Json()));
    Json result = Json::array();
    if (body.contains("ids")) {
        const Json& ids = body["ids"];
        if (!ids.is_array()) {
            return refusal("ids must be an array");
        }
        if (ids.size() > MAX_EXT_IDS) {
            return refusal("ids may hold at most 200 IDs");
        }
        // Entries follow the order of `ids`, and a repeated ID is described again. IDs that are
        // unknown or not integers are skipped, so the answer can be shorter than the request and
        // must be matched by item_id, not by position.
        for (const Json& id_value : ids) {
            const std::optional<long long> id = as_integer(id_value);
            if (const Json* item = id ? shop.find("items", *id) : nullptr) {
                result.push_back(extended_entry(shop, *item, price_type_id, stock_id));
            }
        }
        return ok_answer(result);
    }
    // A limit of 500 becomes 200, -3 becomes 0, and a missing or unreadable one becomes 50.
    const long long limit = std::clamp(as_integer(body.value("limit", Json(50))).value_or(50), 0LL, 200LL);
    for (const Json* item : search_items(shop, trimmed(text_member(body, "search")))) {
        // Tested before adding, so a limit of 0 gives an empty array.
        if (static_cast<long long>(result.size()) >= limit) {
            break;
        }
        result.push_back(extended_entry(shop, *item, price_type_id, stock_id));
    }
    return ok_answer(result);
}

// The settings of one import request, shared by all its entries. item_import fills them in and
// makes sure that both separators are non-empty and that comparation_value is one of the accepted
// names before any entry is read.
struct ImportSettings {
    std::string comparation_value;
    std::string group_separator;
    std::string barcode_separator;
    std::optional<long long> group_id;
    std::optional<long long> unit_id;
    std::optional<long long> vat_value_id;
};

// Trims the parts and drops blanks and repeats, keeping the first occurrence in place: "111,
// 222,,111" split at "," gives "111" and "222".
std::vector<std::string> distinct_values(const std::string& text, const std::string& separator) {
    std::vector<std::string> values;
    for (const std::string& part : split_text(text, separator)) {
        const std::string value = trimmed(part);
        if (!value.empty() && std::find(values.begin(), values.end(), value) == values.end()) {
            values.push_back(value);
        }
    }
    return values;
}

// The known item an import entry stands for, by the chosen matching field; 0 when none.
long long matching_item(const Shop& shop, const ImportSettings& settings, const Json& entry,
                        const std::vector<std::string>& barcodes) {
    // If several items match, the first in the shop's list wins.
    auto first_with = [&](auto&& matches) -> long long {
        for (const Json& item : shop.list("items")) {
            if (matches(item)) {
                return item.at("id").get<long long>();
            }
        }
        return 0;
    };
    // Barcodes are tried in the order of the entry; the first one that some item holds decides,
    // even if later ones belong to another item. import_entry then refuses such a mix.
    auto by_barcode = [&]() -> long long {
        for (const std::string& barcode : barcodes) {
            const std::vector<long long> ids = shop.items_with_barcode(barcode);
            if (!ids.empty()) {
                return ids.front();
            }
        }
        return 0;
    };
    const std::string code = trimmed(text_member(entry, "code"));
    auto by_code = [&]() -> long long {
        // A blank code must not match, or it would pair the entry with an item whose own code is
        // empty.
        return code.empty() ? 0
                            : first_with([&](const Json& item) { return text_member(item, "code") == code; });
    };
    const std::string& field = settings.comparation_value;
    if (field == "Barcode") {
        return by_barcode();
    }
    if (field == "Code") {
        return by_code();
    }
    if (field == "Name") {
        const std::string name = trimmed(text_member(entry, "name"));
        // The name needs no test for blank, since import_entry has already refused entries without
        // one.
        return first_with([&](const Json& item) { return trimmed(text_member(item, "name")) == name; });
    }
    if (field == "Articul") {
        const std::string articul = trimmed(text_member(entry, "articul"));
        return articul.empty() ? 0 : first_with([&](const Json& item) {
            return trimmed(text_member(item, "articul")) == articul;
        });
    }
    // "Default" ends up here: barcodes first, and the code only when no barcode is known.
    const long long by_barcode_id = by_barcode();
    return by_barcode_id ? by_barcode_id : by_code();
}

// The entry's own unit name goes first, compared exactly. A name the shop does not have is not
// added; the unit from the settings is used if it exists, and otherwise 0 stands for no unit.
long long unit_for(const Shop& shop, const ImportSettings& settings, const std::string& unit_name) {
    if (!unit_name.empty()) {
        for (const Json& unit : shop.list("units")) {
            if (text_member(unit, "name") == unit_name) {
                return unit.at("id").get<long long>();
            }
        }
    }
    if (settings.unit_id && shop.find("units", *settings.unit_id)) {
        return *settings.unit_id;
    }
    return 0;
}

// Imports one entry; gives its result entry.
Json import_entry(Shop& shop, const ImportSettings& settings, const Json& entry) {
    // item_id stays null until the entry succeeds, so each early return below gives the index, a
    // null item_id and the error.
    Json answer = Json::object();
    answer["index"] = entry.is_object() ? entry.value("index", Json()) : Json();
    answer["item_id"] = nullptr;
    if (!entry.is_object()) {
        answer["error"] = "Entry must be an object";
        return answer;
    }
    const std::string name = trimmed(text_member(entry, "name"));
    const std::vector<std::string> barcodes =
        distinct_values(text_member(entry, "barcodes"), settings.barcode_separator);
    if (name.empty()) {
        answer["error"] = "name is required";
        return answer;
    }
    if (barcodes.empty()) {
        answer["error"] = "barcodes are required";
        return answer;
    }
    const long long matched = matching_item(shop, settings, entry, barcodes);
    // A barcode may belong to one item only. If an entry matches item 7 by code but brings a
    // barcode of item 9, it is refused. With no match, `matched` is 0 and any holder is a
    // conflict. These checks come before the first change, so a refused entry leaves the shop as
    // it was.
    for (const std::string& barcode : barcodes) {
        for (long long holder : shop.items_with_barcode(barcode)) {
            if (holder != matched) {
                answer["error"] = "Barcode " + barcode + " belongs to item " + std::to_string(holder);
                return answer;
            }
        }
    }
    const std::string code = trimmed(text_member(entry, "code"));
    // The same rule for the code: it may be held by the matched item but by no other.
    for (long long holder : shop.items_with_code(code)) {
        if (holder != matched) {
            answer["error"] = "Code " + code + " belongs to item " + std::to_string(holder);
            return answer;
        }
    }
    // A known item only gains the barcodes it lacks. Its name, code, group and other fields stay
    // as they are, whatever the entry says.
    if (matched) {
        Json& item = *shop.find_item(matched);
        for (const std::string& barcode : barcodes) {
            Json& held = item["barcodes"];
            if (std::find(held.begin(), held.end(), Json(barcode)) == held.end()) {
                held.push_back(barcode);
            }
        }
        answer["item_id"] = matched;
        answer["created"] = false;
        return answer;
    }
    Json item = Json::object();
    const long long id = shop.next_id("items");
    item["id"] = id;
    item["name"] = name;
    item["description"] = "";
    item["fullname"] = name;
    item["articul"] = trimmed(text_member(entry, "articul"));
    // An entry without a code gets one from the shop.
    item["code"] = code.empty() ? shop.next_item_code() : code;
    item["barcodes"] = Json(barcodes);
    const std::string color = trimmed(text_member(entry, "color_name"));
    const std::string size = trimmed(text_member(entry, "size_name"));
    // Colours and sizes are looked up only now, after all refusals, so a bad entry cannot add any
    // to the shop.
    item["color_id"] = color.empty() ? Json(nullptr) : Json(shop.ensure_named("colors", color));
    item["size_id"] = size.empty() ? Json(nullptr) : Json(shop.ensure_named("sizes", size));
    std::vector<std::string> path;
    // Blank parts are dropped, so "Men / Shirts /" split at "/" gives the groups "Men" and
    // "Shirts".
    for (const std::string& part : split_text(text_member(entry, "group_path"), settings.group_separator)) {
        if (!trimmed(part).empty()) {
            path.push_back(trimmed(part));
        }
    }
    long long group_id = shop.ensure_group_path(path);
    // The group from the settings is only a fallback for entries whose path gives no group, and it
    // must exist in the shop.
    if (!group_id && settings.group_id && shop.find("groups", *settings.group_id)) {
        group_id = *settings.group_id;
    }
    item["group_id"] = group_id ? Json(group_id) : Json(nullptr);
    const long long unit_id = unit_for(shop, settings, trimmed(text_member(entry, "unit_name")));
    item["unit_id"] = unit_id ? Json(unit_id) : Json(nullptr);
    item["vat_value_id"] = settings.vat_value_id ? Json(*settings.vat_value_id) : Json(nullptr);
    item["icps"] = trimmed(text_member(entry, "icps"));
    // An import sets neither prices nor stock; both start as empty objects.
    item["prices"] = Json::object();
    item["stock"] = Json::object();
    // From here on, later entries of the same request can find the item. Of two entries with the
    // same barcode, matched by "Barcode", the first creates the item and the second answers its ID
    // with `created` false.
    shop.list("items").push_back(item);
    answer["item_id"] = id;
    answer["created"] = true;
    return answer;
}

// Checks the settings and the size of `data` first, and a fault there refuses the whole request
// before anything is imported. After that each entry succeeds or fails on its own, and the result
// has one answer per entry in the same order.
Answer item_import(Shop& shop, const Json& body) {
    if (!body.is_object()) {
        return refusal("Request body must be an object");
    }
    // matching_item has no branch for "Default" and treats it as its last case, so a name added
    // here needs a branch there or it will behave like "Default".
    static const std::set<std::string> COMPARATION_VALUES = {"Barcode", "Code", "Name", "Articul", "Default"};
    ImportSettings settings;
    settings.comparation_value = text_member(body, "comparation_value");
    if (settings.comparation_value.empty()) {
        settings.comparation_value = "Barcode";
    }
    if (!COMPARATION_VALUES.count(settings.comparation_value)) {
        return refusal("Unknown comparation_value: " + settings.comparation_value);
    }
    settings.group_separator = text_member(body, "group_separator");
    settings.barcode_separator = text_member(body, "barcode_separator");
    if (settings.group_separator.empty()) {
        settings.group_separator = "/";
    }
    if (settings.barcode_separator.empty()) {
        settings.barcode_separator = ",";
    }
    settings.group_id = as_integer(body.value("group_id", Json()));
    settings.unit_id = as_integer(body.value("unit_id", Json()));
    settings.vat_value_id = as_integer(body.value("vat_value_id", Json()));
    if (!body.contains("data") || !body["data"].is_array()) {
        return refusal("data must be an array");
    }
    if (body["data"].size() > MAX_IMPORT_ENTRIES) {
        return refusal("data may hold at most 249 entries");
    }
    Json result = Json::array();
    for (const Json& entry : body["data"]) {
        result.push_back(import_entry(shop, settings, entry));
    }
    return ok_answer(result);
}

} // namespace

// The flag tells whether an endpoint changes the shop; of these, only the import does.
void add_item_endpoints(EndpointTable& table) {
    table["/v1/Item/Search"] = {item_search, false};
    table["/v1/Item/GetExt"] = {item_get_ext, false};
    table["/v1/Item/Import"] = {item_import, true};
}

} // namespace kolvex
