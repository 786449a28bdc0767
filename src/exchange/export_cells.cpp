/*
 * Turns one field of a product row into the number or text that a table column shows, and works
 * out how wide that column must be. export_cell picks the field and returns text as a pointer into
 * the row, so the row must outlive the cell. export_cell_length measures such a cell, and
 * export_column_width combines the longest of these lengths with the header's.
 */
#include "exchange/export_cells.h"

#include "exchange/json_text.h"
#include "product_table/columns.h"

#include <algorithm>
#include <cmath>

namespace taldor {

namespace {

constexpr int LONGEST_COUNTED_LENGTH = 60;
constexpr int WIDTH_MARGIN = 2;

ExportCell text_cell(const QString& text) {
    return ExportCell{false, 0.0, &text};
}

ExportCell number_cell(double number) {
    return ExportCell{true, number, nullptr};
}

// Static, because a text cell keeps a pointer: a temporary would be gone once export_cell returns.
const QString& no_text() {
    static const QString empty;
    return empty;
}

} // namespace

ExportCell export_cell(int column, const ProductRowData& row) {
    switch (column) {
    case COL_ARTICUL:
        return text_cell(row.articul);
    case COL_NAME:
        return text_cell(row.name);
    case COL_DESCRIPTION:
        return text_cell(row.description);
    case COL_GROUP:
        return text_cell(row.group);
    case COL_COLOR:
        return text_cell(row.color);
    case COL_SIZE:
        return text_cell(row.size);
    case COL_UNIT:
        // The dictionary's unit_label, then unit_name: both hold this one field.
        return text_cell(row.unit_label);
    case COL_QTY:
        return number_cell(row.quantity);
    case COL_COST:
        return number_cell(row.cost);
    case COL_LAST_PURCHASE_COST:
        return text_cell(row.last_purchase_cost);
    case COL_MARGIN:
        return number_cell(row.margin_percent);
    case COL_PRICE:
        return number_cell(row.price);
    case COL_COST_AMOUNT:
        return number_cell(row.cost_amount);
    case COL_PRICE_AMOUNT:
        return number_cell(row.price_amount);
    case COL_BARCODE:
        return text_cell(row.barcode);
    case COL_CODE:
        return text_cell(row.code);
    case COL_ICPS:
        return text_cell(row.icps);
    case COL_ID:
        return text_cell(row.item_id);
    default:
        return text_cell(no_text());
    }
}

int character_count(const QString& text) {
    int count = 0;
    for (const QChar unit : text) {
        // A surrogate pair is two UTF-16 units but one character, so its low half adds nothing:
        // "A" plus one emoji has size 3 and counts 2.
        count += unit.isLowSurrogate() ? 0 : 1;
    }
    return count;
}

int export_cell_length(const ExportCell& cell) {
    if (!cell.is_number) {
        return character_count(*cell.text);
    }
    // Handled before append_json_double, which writes "null" for these values and would give 4 for
    // each of them.
    if (!std::isfinite(cell.number)) {
        return std::isnan(cell.number) ? 3 : (cell.number < 0 ? 4 : 3); // "nan", "-inf", "inf"
    }
    std::string text;
    append_json_double(text, cell.number);
    return static_cast<int>(text.size());
}

// The cap applies to cells, not to the header: header 8 and longest cell 200 give 60 + 2 = 62,
// while header 70 gives 72.
int export_column_width(int header_length, int longest_cell_length) {
    return std::max(header_length, std::min(longest_cell_length, LONGEST_COUNTED_LENGTH)) + WIDTH_MARGIN;
}

} // namespace taldor
