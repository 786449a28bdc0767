#pragma once

#include <functional>

class QWidget;

namespace taldor {

class ProductTable;

// "Экспорт JSON": asks for a file and writes the table file of every row of `table`; a failure
// shows the "Export Failed" box.
void export_table_json(QWidget* parent, const ProductTable& table);

// "Импорт JSON": asks for a table file and replaces the rows of `table` by its objects (an
// array without objects clears the table to its blank row). A file that cannot be read or is
// no array shows the "Import Failed" box and leaves the table as it was. Once the rows are in,
// `save_table_now` (when set) writes the table to its autosave at once.
void import_table_json(QWidget* parent, ProductTable& table,
                       const std::function<void()>& save_table_now = {});

} // namespace taldor
