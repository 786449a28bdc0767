#pragma once

#include "json_util.h"

#include <string>
#include <vector>

namespace kolvex {

// A record of a list of names (units, stocks, colours ...): {"id": id, "name": name}.
Json named(long long id, const std::string& name);

// The service's data: one JSON document with a list per kind of record. Every record has a
// whole-number `id`; new IDs continue after the largest one in use. Not thread-safe: the
// service serialises access.
//
// Lists: units, price_types, groups (id, name, parent_id), stocks, partners, colors, sizes,
// items, price_log, purchase_docs, setprice_docs; plus `generated_ean_serial`.
class Shop {
public:
    explicit Shop(Json state = empty_state());

    static Json empty_state();
    // Fills missing lists so that a hand-written or older state file still works.
    static Json completed(Json state);

    Json& data() { return m_data; }
    const Json& data() const { return m_data; }

    Json& list(const char* name) { return m_data[name]; }
    const Json& list(const char* name) const { return m_data.at(name); }

    long long next_id(const char* list_name) const;
    Json* find(const char* list_name, long long id);
    const Json* find(const char* list_name, long long id) const;
    Json* find_item(long long id) { return find("items", id); }

    // Items holding this barcode / code (exact comparison).
    std::vector<long long> items_with_barcode(const std::string& barcode) const;
    std::vector<long long> items_with_code(const std::string& code) const;

    // "Одежда/Футболки" for a group, built from its parents; empty for an unknown group.
    std::string group_path(long long group_id) const;
    // The group at this path of names (created with its missing parents); 0 for no names.
    long long ensure_group_path(const std::vector<std::string>& names);
    // A colour or size record with this name (created when missing).
    long long ensure_named(const char* list_name, const std::string& name);
    std::string name_of(const char* list_name, long long id) const;

    // A numeric code after the largest numeric code in use.
    std::string next_item_code() const;
    // A fresh EAN-13 code of the in-store range that no item holds.
    std::string generate_ean13();

    double price_of(const Json& item, long long price_type_id) const;
    bool has_price(const Json& item, long long price_type_id) const;
    // Sets an item's price and records it in the price history.
    void set_price(Json& item, long long price_type_id, double value, long long document_id);

private:
    Json m_data;
};

std::vector<std::string> split_text(const std::string& text, const std::string& separator);

} // namespace kolvex
