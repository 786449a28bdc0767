#pragma once

#include "product_table/product_row.h"

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace taldor {

// The Excel export: the visible columns of the table, one sheet "Товары" with the header row
// frozen, one line per table row.

// One column of the workbook: the table column it shows and its header text.
struct ExportColumn {
    int column;
    QString header;
};

// The columns to export: the visible columns in table order without the actions column;
// hidden[c] is true for a hidden column (columns beyond `hidden` count as visible).
std::vector<ExportColumn> excel_export_columns(const QStringList& headers, const std::vector<bool>& hidden);

// The path the workbook is written to: the chosen name when its extension is ".xlsx" in any
// case, else its last extension replaced by ".xlsx" or ".xlsx" appended (report ->
// report.xlsx, data.xls -> data.xlsx, a.XLSX stays).
QString xlsx_export_path(const QString& chosen);

// A workbook could not be written; what() is the text shown to the user (UTF-8).
class WorkbookWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the workbook of `rows` with `columns` to `path`, replacing any earlier file as a whole:
// a failure leaves the earlier file as it was. Numbers are written as numbers, texts (IDs,
// codes and barcodes included) as texts; each column is as wide as its longest text (at most
// 60 characters counted) or its header, plus 2. Throws WorkbookWriteError.
void write_products_workbook(const QString& path, const std::vector<ExportColumn>& columns,
                             const std::vector<ProductRowData>& rows);

} // namespace taldor
