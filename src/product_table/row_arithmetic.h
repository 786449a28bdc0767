#pragma once

#include "product_table/columns.h"
#include "product_table/grid_settings.h"
#include "product_table/product_row.h"

#include <QString>
#include <QVariant>
#include <bitset>
#include <vector>

namespace taldor {

// The arithmetic of one grid row, free of any widget: display formats, coercion of a written
// value into the row, and the derivations between quantity, cost, mark-up, price and the
// amounts. Every function works on a plain ProductRowData, so a worker thread can use them on
// a snapshot of the rows.

// The columns a change touched.
using ColumnSet = std::bitset<COLUMN_COUNT>;

// Quantity and money cells: at 0 decimals zero shows as empty text and other values as whole
// numbers; otherwise fixed decimals with trailing zeros dropped.
QString format_quantity(double value, const GridSettings& settings);
QString format_money(double value, const GridSettings& settings);
// Mark-up: two decimals, trailing zeros dropped.
QString format_margin(double value);

// Rounded to the money decimals of the settings.
double round_cost_price(double value, const GridSettings& settings);
// Converted to a double first (not a number: 0.0).
double round_cost_price(const QVariant& value, const GridSettings& settings);

// Writes `value` into the field(s) of `column` with the coercion of that column; true when
// the row changed. Quantity and mark-up ignore values that are not numbers; money columns
// round to the money decimals.
bool assign_value(ProductRowData& row, int column, const QVariant& value, const GridSettings& settings);

// The derivations that follow a change of `column`: cost or mark-up give the price, the
// price gives the mark-up, an amount gives its unit value, and the amounts follow. Returns
// the columns it changed besides `column`.
ColumnSet derive_after_change(ProductRowData& row, int column, const GridSettings& settings);

// The single steps of the derivation, each returning the columns it changed.
ColumnSet recalculate_amounts(ProductRowData& row, const GridSettings& settings);
ColumnSet update_price_from_margin(ProductRowData& row, const GridSettings& settings);
ColumnSet update_margin_from_price(ProductRowData& row, const GridSettings& settings);
ColumnSet update_cost_from_amount(ProductRowData& row, const GridSettings& settings);
ColumnSet update_price_from_amount(ProductRowData& row, const GridSettings& settings);

// Sets both amounts from quantity, cost and price (no columns reported: for new rows).
void initialize_amount_fields(ProductRowData& row, const GridSettings& settings);

// A row without any of the values a user types (text fields, barcode, quantity, cost, price,
// mark-up); such rows take the default mark-up when it changes.
bool is_blank_row(const ProductRowData& row);

// The footer totals: quantity, cost amount and price amount over all rows, rounded to the
// quantity and money decimals.
struct GridTotals {
    double quantity = 0.0;
    double cost = 0.0;
    double price = 0.0;
};
GridTotals compute_totals(const std::vector<ProductRowData>& rows, const GridSettings& settings);

} // namespace taldor
