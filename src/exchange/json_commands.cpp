/*
 * Runs the JSON export and import of the product table from the file dialog to the error box. Both
 * commands end silently when the chosen path is empty, and both turn exceptions from the file
 * functions into a message box. Import first fills a local row list and then hands it to the
 * table, so the save callback runs after the rows are in place.
 */
#include "exchange/json_commands.h"

#include "common/ui_prompts.h"
#include "exchange/table_file.h"
#include "exchange/wait_cursor.h"
#include "product_table/product_table.h"

namespace taldor {

namespace {

const QString JSON_FILTER = QStringLiteral("JSON Files (*.json)");

} // namespace

void export_table_json(QWidget* parent, const ProductTable& table) {
    const QString path = prompts::save_file(parent, QStringLiteral("Export to JSON"),
                                            QStringLiteral("products.json"), JSON_FILTER);
    if (path.isEmpty()) {
        return;
    }
    try {
        write_table_file(path, table.iterate_rows());
    } catch (const std::exception& error) {
        prompts::critical(parent, QStringLiteral("Export Failed"), QString::fromUtf8(error.what()));
    }
}

void import_table_json(QWidget* parent, ProductTable& table, const std::function<void()>& save_table_now) {
    const QString path =
        prompts::open_file(parent, QStringLiteral("Import from JSON"), QString(), JSON_FILTER);
    if (path.isEmpty()) {
        return;
    }
    // Read and converted completely before the grid is touched: a refused file leaves it as it was.
    std::vector<ProductRowData> rows;
    try {
        rows = read_table_rows(path, table.grid_settings());
    } catch (const std::exception& error) {
        prompts::critical(parent, QStringLiteral("Import Failed"), QString::fromUtf8(error.what()));
        return;
    }
    // Created after the last error box and kept until the function returns, so it spans both the
    // row replacement and the save.
    const WaitCursor wait;
    if (rows.empty()) {
        table.clear_rows();
    } else {
        table.replace_with_rows(rows);
    }
    // Calling an empty std::function would throw, and the parameter defaults to an empty one.
    if (save_table_now) {
        save_table_now();
    }
}

} // namespace taldor
