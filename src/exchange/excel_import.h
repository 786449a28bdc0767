#pragma once

#include "exchange/sheet_table.h"
#include "product_table/grid_settings.h"

#include <QString>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace taldor {

// The row-dictionary key an imported column fills (COL_* of product_table/columns.h); empty for
// the two amount columns, whose values are dropped, and for columns the import never fills.
QString excel_table_key_for_col(int column);

// A cell value converted for its destination column: absent gives ""; quantity, cost and price a
// number rounded to the grid's decimals; mark-up a number; code a whole number where the value
// reads as one, else its text; every other column the value's text form.
nlohmann::ordered_json coerce_excel_value(const CellValue& value, int column, const GridSettings& settings);

// One row dictionary per data row; `mapping` takes a source position to a destination column.
std::vector<nlohmann::ordered_json>
excel_row_dicts(const SheetTable& table, const std::map<int, int>& mapping, const GridSettings& settings);

} // namespace taldor
