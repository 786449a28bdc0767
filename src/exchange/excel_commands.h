#pragma once

#include <functional>

class QWidget;

namespace taldor {

class ProductTable;

// "Экспорт Excel": asks for a file name (the extension made ".xlsx") and writes the visible
// columns of every row of `table` to a workbook; reports the saved path or the failure.
void export_table_excel(QWidget* parent, const ProductTable& table);

// "Импорт из Excel": asks for a workbook, reads its first sheet, lets the user map its columns
// to grid columns and replaces the rows of `table` by the converted rows. Every failure before
// the replacement leaves the table as it was. Once the rows are in, `save_table_now` (when set)
// writes the table to its autosave at once, before the final box.
void import_table_excel(QWidget* parent, ProductTable& table,
                        const std::function<void()>& save_table_now = {});

} // namespace taldor
