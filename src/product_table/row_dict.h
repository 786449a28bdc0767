#pragma once

#include "product_table/grid_settings.h"
#include "product_table/product_row.h"

#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace taldor {

// The row dictionary: the key/value form in which rows leave and enter the grid (JSON files,
// backups, Excel export and import, variations, the upload). Works on plain rows, so a
// worker thread can build it from a snapshot.

// A row from a dictionary: text fields by the text rule, numbers by the number rule (money
// rounded to the money decimals), the default mark-up when the dictionary has none. The
// amounts are not read; callers derive them (initialize_amount_fields).
ProductRowData row_from_dict(const nlohmann::ordered_json& data, const GridSettings& settings);

// The dictionary of a row, members in their fixed order.
nlohmann::ordered_json row_to_dict(const ProductRowData& row);

// The dictionaries of all rows as a JSON array.
nlohmann::ordered_json rows_to_json_list(const std::vector<ProductRowData>& rows);

} // namespace taldor
