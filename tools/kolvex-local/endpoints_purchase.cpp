// Purchase documents and their operations.
#include "document_steps.h"

#include <algorithm>
#include <cstdio>

namespace kolvex {

namespace {

// Sums quantity times cost over the document's operations; the price member plays no part.
// Quantities 3 and 2 at costs 2.5 and 10 give 7.5 + 20 = 27.5. A missing or unreadable quantity or
// cost counts as 0, so that operation adds nothing.
double document_amount(const Json& document) {
    double amount = 0.0;
    for (const Json& operation : document.value("operations", Json::array())) {
        amount += as_number(operation.value("quantity", Json(0))).value_or(0.0) *
                  as_number(operation.value("cost", Json(0))).value_or(0.0);
    }
    return amount;
}

// Builds the answer form of a stored purchase document. The amount and the operation count are
// worked out from the stored operations at this moment, so they cannot go stale, and the
// operations themselves are left out.
Json document_view(const Shop& shop, const Json& document) {
    Json view = Json::object();
    view["id"] = document.value("id", Json());
    view["code"] = document.value("code", Json(""));
    view["date"] = document.value("date", Json());
    const std::optional<long long> partner_id = as_integer(document.value("partner_id", Json()));
    // The partner stays null when partner_id is not a whole number; the raw partner_id is still
    // passed on further down.
    Json partner = nullptr;
    if (partner_id) {
        partner = Json::object();
        partner["id"] = *partner_id;
        partner["name"] = shop.name_of("partners", *partner_id);
    }
    view["partner"] = partner;
    view["partner_id"] = document.value("partner_id", Json());
    view["stock_id"] = document.value("stock_id", Json());
    view["price_type_id"] = document.value("price_type_id", Json());
    view["amount"] = document_amount(document);
    view["operations_count"] = document.value("operations", Json::array()).size();
    view["description"] = document.value("description", Json(""));
    view["performed"] = document.value("performed", Json(false));
    view["blocked"] = document.value("blocked", Json(false));
    view["deleted"] = document.value("deleted", Json(false));
    return view;
}

// Tells whether a document passes one yes/no filter. A filter that is absent or not a boolean lets
// the document through, and a document without the flag counts as false.
bool flag_matches(const Json& filter, const char* key, const Json& document) {
    if (!filter.contains(key) || !filter[key].is_boolean()) {
        return true;
    }
    return document.value(key, Json(false)) == filter[key];
}

// Answers the documents that pass every given filter, sorted and cut to a limit. The order of the
// steps matters: the limit is applied after sorting, so the answer holds the first documents of
// the whole matching set. A body that is not an object works like an empty filter.
Answer purchase_get(Shop& shop, const Json& body) {
    const Json filter = body.is_object() ? body : Json::object();
    // Holds pointers into the shop's own list, so nothing may change that list until the views are
    // built below.
    std::vector<const Json*> documents;
    for (const Json& document : shop.list("purchase_docs")) {
        if (!flag_matches(filter, "performed", document) || !flag_matches(filter, "blocked", document) ||
            !flag_matches(filter, "deleted", document)) {
            continue;
        }
        // An empty stock_ids array means no restriction. A document whose stock_id is not a whole
        // number cannot match a non-empty one.
        if (filter.contains("stock_ids") && filter["stock_ids"].is_array() && !filter["stock_ids"].empty()) {
            const std::optional<long long> stock = as_integer(document.value("stock_id", Json()));
            const Json& wanted = filter["stock_ids"];
            if (std::none_of(wanted.begin(), wanted.end(),
                             [&](const Json& id) { return stock && as_integer(id) == stock; })) {
                continue;
            }
        }
        // Unlike stock_ids, an empty ids array is a real filter: none_of is true for an empty
        // range, so no document passes.
        if (filter.contains("ids") && filter["ids"].is_array()) {
            const std::optional<long long> id = as_integer(document.value("id", Json()));
            const Json& wanted = filter["ids"];
            if (std::none_of(wanted.begin(), wanted.end(),
                             [&](const Json& w) { return as_integer(w) == id; })) {
                continue;
            }
        }
        documents.push_back(&document);
    }
    // Without a usable sort order the newest documents come first.
    std::string column = "date";
    bool descending = true;
    if (filter.contains("sort_orders") && filter["sort_orders"].is_array() &&
        !filter["sort_orders"].empty()) {
        // Just the first sort order counts. A missing column falls back to the date, and a
        // direction other than "asc", in either letter case, sorts descending.
        const Json& order = filter["sort_orders"][0];
        column = text_member(order, "column").empty() ? "date" : text_member(order, "column");
        descending = lowered_ascii(text_member(order, "direction")) != "asc";
    }
    // Compares the column as a number, with values that are not numbers read as 0. Sorting by
    // "code" therefore compares 0 with 0 for texts such as "P-000002", and the id decides, in the
    // same direction as the column.
    std::stable_sort(documents.begin(), documents.end(), [&](const Json* a, const Json* b) {
        const double left = as_number(a->value(column, Json(0))).value_or(0.0);
        const double right = as_number(b->value(column, Json(0))).value_or(0.0);
        if (left != right) {
            return descending ? left > right : left < right;
        }
        const long long left_id = as_integer(a->value("id", Json(0))).value_or(0);
        const long long right_id = as_integer(b->value("id", Json(0))).value_or(0);
        return descending ? left_id > right_id : left_id < right_id;
    });
    // A missing or unreadable limit becomes 100 and a negative one becomes 0, which gives an empty
    // list.
    const long long limit = std::max(0LL, as_integer(filter.value("limit", Json(100))).value_or(100));
    Json result = Json::array();
    for (const Json* document : documents) {
        if (static_cast<long long>(result.size()) >= limit) {
            break;
        }
        result.push_back(document_view(shop, *document));
    }
    return ok_answer(result);
}

// Reads an optional whole number of the request, with the fallback for a member that is absent,
// null or not integral. The body must already be known to be an object, because value() throws on
// other types.
long long header_value(const Json& body, const char* key, long long fallback) {
    return as_integer(body.value(key, Json(fallback))).value_or(fallback);
}

// Creates an empty, unperformed document once the stock and the partner are known to exist. The
// checks come before add_document, so a refused request never gets that far; operations are added
// by a separate call.
Answer purchase_add(Shop& shop, const Json& body) {
    if (!body.is_object()) {
        return refusal("Request body must be an object");
    }
    const std::optional<long long> stock_id = as_integer(body.value("stock_id", Json()));
    if (!stock_id || !shop.find("stocks", *stock_id)) {
        return refusal("Unknown stock_id");
    }
    const std::optional<long long> partner_id = as_integer(body.value("partner_id", Json()));
    if (!partner_id || !shop.find("partners", *partner_id)) {
        return refusal("Unknown partner_id");
    }
    return add_document(shop, "purchase_docs", [&](long long id) {
        // The buffer fits the widest long long. The number is padded to six digits, so id 42 gives
        // "P-000042", and a longer id simply makes a longer code.
        char code[32];
        std::snprintf(code, sizeof code, "P-%06lld", id);
        Json document = Json::object();
        document["id"] = id;
        document["code"] = code;
        document["date"] = header_value(body, "date", unix_now());
        document["partner_id"] = *partner_id;
        document["stock_id"] = *stock_id;
        document["currency_id"] = header_value(body, "currency_id", 1);
        document["price_type_id"] = header_value(body, "price_type_id", 1);
        document["vat_calculation_type"] = header_value(body, "vat_calculation_type", 1);
        document["attached_user_id"] = header_value(body, "attached_user_id", 1);
        document["description"] = text_member(body, "description");
        document["performed"] = false;
        document["blocked"] = false;
        document["deleted"] = false;
        document["operations"] = Json::array();
        return document;
    });
}

// Operations get their own numbers within the document.
Answer purchase_operations_add(Shop& shop, const Json& body) {
    // Checks one operation and gives either the document with the record to store, or an error
    // text naming the position. It changes nothing in the shop itself; storing is left to
    // add_operations.
    const auto check = [&](const Json& operation,
                           size_t position) -> std::variant<AcceptedOperation, std::string> {
        const std::string where = "Operation " + std::to_string(position) + ": ";
        if (!operation.is_object()) {
            return where + "must be an object";
        }
        const std::optional<long long> document_id = as_integer(operation.value("document_id", Json()));
        Json* document = document_id ? shop.find("purchase_docs", *document_id) : nullptr;
        // A deleted document is reported like one that does not exist. A missing flag counts as
        // false here and in the next check.
        if (!document || document->value("deleted", Json(false)) == Json(true)) {
            return where + "unknown document_id";
        }
        // The goods of a performed document have already been added to the stock, so a later
        // operation would never reach it.
        if (document->value("performed", Json(false)) == Json(true)) {
            return where + "document " + std::to_string(*document_id) + " is already performed";
        }
        const std::optional<long long> item_id = as_integer(operation.value("item_id", Json()));
        if (!item_id || !shop.find_item(*item_id)) {
            return where + "unknown item_id";
        }
        // Quantity has no default, so leaving it out is refused, while an absent cost or price
        // becomes 0. One that is present but unreadable is refused rather than replaced by 0.
        const std::optional<double> quantity = as_number(operation.value("quantity", Json()));
        const std::optional<double> cost = as_number(operation.value("cost", Json(0)));
        const std::optional<double> price = as_number(operation.value("price", Json(0)));
        if (!quantity || *quantity <= 0.0) {
            return where + "quantity must be a positive number";
        }
        if (!cost || !price || *cost < 0.0 || *price < 0.0) {
            return where + "cost and price must be numbers not below 0";
        }
        // Stores the converted values, not the request's own, so a quantity sent as the text "2.5"
        // is kept as a number. purchase_perform relies on this when it reads the members with at()
        // and get().
        Json stored = Json::object();
        stored["item_id"] = *item_id;
        stored["quantity"] = *quantity;
        stored["cost"] = *cost;
        stored["price"] = *price;
        return AcceptedOperation{document, stored};
    };
    return add_operations(body, check, OperationIds::Numbered);
}

// Receives the goods: stock quantities grow and the items get their last purchase cost.
Answer purchase_perform(Shop& shop, const Json& body) {
    return perform_document(shop, body, "purchase_docs", [&](Json& document, long long) {
        // Item stock is an object with the stock id as key, and JSON keys are texts, so the
        // numeric stock_id 3 becomes "3".
        const std::string stock_key = text_member(document, "stock_id");
        for (const Json& operation : document["operations"]) {
            Json* item = shop.find_item(operation.at("item_id").get<long long>());
            // An item that can no longer be found is skipped, and the remaining operations still
            // take effect.
            if (!item) {
                continue;
            }
            if (!item->contains("stock") || !(*item)["stock"].is_object()) {
                (*item)["stock"] = Json::object();
            }
            // Do not use this reference after last_purchase_cost is written: ordered_json keeps
            // members in a vector, so adding a member may move the others.
            Json& stock = (*item)["stock"];
            // Adds to what is there: 5 in stock and a quantity of 2.5 give 7.5, and a stock
            // without an entry starts from 0. If an item occurs twice in the document, both
            // quantities count and the later cost remains.
            stock[stock_key] = as_number(stock.value(stock_key, Json(0))).value_or(0.0) +
                               operation.at("quantity").get<double>();
            (*item)["last_purchase_cost"] = operation.at("cost");
        }
    });
}

} // namespace

// The second value is the changes_data flag: where it is true, Service saves the state after the
// handler has run.
void add_purchase_endpoints(EndpointTable& table) {
    table["/v1/DocPurchase/Get"] = {purchase_get, false};
    table["/v1/DocPurchase/Add"] = {purchase_add, true};
    table["/v1/DocPurchase/Perform"] = {purchase_perform, true};
    table["/v1/PurchaseOperation/Add"] = {purchase_operations_add, true};
}

} // namespace kolvex
