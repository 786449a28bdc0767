// Reference lists: units, groups, stocks, partners, price types.
#include "endpoints.h"

namespace kolvex {

namespace {

// Reduces each record to its id and name, so other stored members do not reach the client. A
// missing id is answered as null and a missing name as an empty text.
Answer list_of(const Shop& shop, const char* name) {
    Json result = Json::array();
    for (const Json& record : shop.list(name)) {
        Json entry = Json::object();
        entry["id"] = record.value("id", Json());
        entry["name"] = record.value("name", Json(""));
        result.push_back(entry);
    }
    return ok_answer(result);
}

// Lists the groups with their path and number of direct children.
Answer groups(const Shop& shop) {
    Json result = Json::array();
    for (const Json& group : shop.list("groups")) {
        const Json id = group.value("id", Json());
        // Counts subgroups and items that sit directly in this group: 2 subgroups and 3 items give
        // 5, whatever the subgroups contain. Each group scans both lists in full, so the cost
        // grows with groups times groups plus items.
        long long children = 0;
        for (const Json& other : shop.list("groups")) {
            children += (other.value("parent_id", Json()) == id) ? 1 : 0;
        }
        for (const Json& item : shop.list("items")) {
            children += (item.value("group_id", Json()) == id) ? 1 : 0;
        }
        Json entry = Json::object();
        entry["id"] = id;
        entry["name"] = group.value("name", Json(""));
        entry["parent_id"] = group.value("parent_id", Json());
        entry["path"] = shop.group_path(as_integer(id).value_or(0));
        entry["child_count"] = children;
        result.push_back(entry);
    }
    return ok_answer(result);
}

} // namespace

// These endpoints just read the shop, hence the false flag, and they ignore the request body.
void add_reference_endpoints(EndpointTable& table) {
    table["/v1/Unit/Get"] = {[](Shop& shop, const Json&) { return list_of(shop, "units"); }, false};
    table["/v1/Stock/Get"] = {[](Shop& shop, const Json&) { return list_of(shop, "stocks"); }, false};
    table["/v1/Partner/Get"] = {[](Shop& shop, const Json&) { return list_of(shop, "partners"); }, false};
    table["/v1/PriceType/Get"] = {[](Shop& shop, const Json&) { return list_of(shop, "price_types"); },
                                  false};
    table["/v1/ItemGroup/Get"] = {[](Shop& shop, const Json&) { return groups(shop); }, false};
}

} // namespace kolvex
