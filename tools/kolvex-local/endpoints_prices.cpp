// Price history and set-price documents.
#include "document_steps.h"

#include <algorithm>

namespace kolvex {

namespace {

// Both sides are compared as integers. The test of `id` is needed because two values that are not
// integers would otherwise compare equal as empty optionals.
bool listed(const Json& ids, const Json& value) {
    const std::optional<long long> id = as_integer(value);
    return std::any_of(ids.begin(), ids.end(),
                       [&](const Json& wanted) { return id && as_integer(wanted) == id; });
}

Answer price_log_get(Shop& shop, const Json& body) {
    if (!body.is_object() || !body.contains("item_ids") || !body["item_ids"].is_array()) {
        return refusal("item_ids must be an array");
    }
    const Json& item_ids = body["item_ids"];
    // A price_type_ids that is missing, empty or not an array means no filter, so entries of all
    // price types are given.
    const bool by_type = body.contains("price_type_ids") && body["price_type_ids"].is_array() &&
                         !body["price_type_ids"].empty();
    // Pointers are sorted instead of whole entries; they hold because the log is not changed
    // before the entries are copied into the result.
    std::vector<const Json*> entries;
    for (const Json& entry : shop.list("price_log")) {
        if (listed(item_ids, entry.value("item_id", Json())) &&
            (!by_type || listed(body["price_type_ids"], entry.value("price_type_id", Json())))) {
            entries.push_back(&entry);
        }
    }
    // Newest first: the first entry of an item is its current price.
    std::stable_sort(entries.begin(), entries.end(), [](const Json* a, const Json* b) {
        const long long left = as_integer(a->value("date", Json(0))).value_or(0);
        const long long right = as_integer(b->value("date", Json(0))).value_or(0);
        // Entries with the same date are ordered by ID, largest first. Date 100 with ID 4, date
        // 200 with ID 2 and date 200 with ID 3 come out as IDs 3, 2, 4.
        if (left != right) {
            return left > right;
        }
        return as_integer(a->value("id", Json(0))).value_or(0) >
               as_integer(b->value("id", Json(0))).value_or(0);
    });
    Json result = Json::array();
    for (const Json* entry : entries) {
        result.push_back(*entry);
    }
    return ok_answer(result);
}

Answer setprice_add(Shop& shop, const Json& body) {
    const std::optional<long long> price_type_id =
        as_integer(body.is_object() ? body.value("price_type_id", Json()) : Json());
    if (!price_type_id || !shop.find("price_types", *price_type_id)) {
        return refusal("Unknown price_type_id");
    }
    // The document starts unperformed and with an empty operations array, the state that adding
    // operations and performing rely on.
    return add_document(shop, "setprice_docs", [&](long long id) {
        Json document = Json::object();
        document["id"] = id;
        document["price_type_id"] = *price_type_id;
        document["date"] = unix_now();
        document["performed"] = false;
        document["operations"] = Json::array();
        return document;
    });
}

// Supplies only the check; add_operations calls it for each operation and stores the results once
// all have passed. The check itself changes nothing in the shop.
Answer setprice_operations_add(Shop& shop, const Json& body) {
    const auto check = [&](const Json& operation, size_t) -> std::variant<AcceptedOperation, std::string> {
        if (!operation.is_object()) {
            return "Operation must be an object";
        }
        const std::optional<long long> document_id = as_integer(operation.value("document_id", Json()));
        Json* document = document_id ? shop.find("setprice_docs", *document_id) : nullptr;
        if (!document) {
            return "Unknown document_id";
        }
        // A document is performed only once, so an operation added afterwards would never take
        // effect.
        if ((*document)["performed"] == Json(true)) {
            return "Document is already performed";
        }
        const std::optional<long long> item_id = as_integer(operation.value("item_id", Json()));
        if (!item_id || !shop.find_item(*item_id)) {
            return "Unknown item_id";
        }
        const std::optional<double> new_value = as_number(operation.value("new_value", Json()));
        // A price of 0 is allowed.
        if (!new_value || *new_value < 0.0) {
            return "new_value must be a number not below 0";
        }
        Json stored = Json::object();
        stored["item_id"] = *item_id;
        // Kept as it was sent, or null when absent. Performing the document uses only new_value.
        stored["base_value"] = operation.value("base_value", Json());
        stored["new_value"] = *new_value;
        return AcceptedOperation{document, stored};
    };
    return add_operations(body, check, OperationIds::Kept);
}

// Sets the prices and adds them to the history.
Answer setprice_perform(Shop& shop, const Json& body) {
    // Operations run in the order they were added, so when an item occurs twice its later value is
    // set last. The document's ID goes along with each price, and an item that is no longer in the
    // shop is skipped.
    return perform_document(shop, body, "setprice_docs", [&](Json& document, long long id) {
        const long long price_type_id = document["price_type_id"].get<long long>();
        for (const Json& operation : document["operations"]) {
            if (Json* item = shop.find_item(operation.at("item_id").get<long long>())) {
                shop.set_price(*item, price_type_id, operation.at("new_value").get<double>(), id);
            }
        }
    });
}

} // namespace

// Reading the log leaves the shop unchanged. The other three form a sequence: add a document, add
// operations under its ID, then perform it, and only the last step touches prices.
void add_price_endpoints(EndpointTable& table) {
    table["/v1/ItemPriceLog/Get"] = {price_log_get, false};
    table["/v1/DocSetPrice/Add"] = {setprice_add, true};
    table["/v1/SetPriceOperation/Add"] = {setprice_operations_add, true};
    table["/v1/DocSetPrice/Perform"] = {setprice_perform, true};
}

} // namespace kolvex
