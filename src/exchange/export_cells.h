#pragma once

#include "product_table/product_row.h"

#include <QString>

namespace taldor {

// The value a table column shows in the exported workbook: a number or a text.
struct ExportCell {
    bool is_number = false;
    double number = 0.0;
    const QString* text = nullptr; // the row's field; never null for a text cell
};

// The cell of `column` (a COL_* constant) for `row`; an unknown column gives empty text.
ExportCell export_cell(int column, const ProductRowData& row);

// The length of a cell's text form in characters (code points): a number's shortest text
// ("12.0", "0.5"), a text as it is.
int export_cell_length(const ExportCell& cell);

// A column's width in characters: the header's length or the longest cell's (counted as at
// most 60), whichever is larger, plus 2.
int export_column_width(int header_length, int longest_cell_length);

// The length of `text` in characters (code points).
int character_count(const QString& text);

} // namespace taldor
