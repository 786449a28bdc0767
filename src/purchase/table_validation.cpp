// prevalidate_table: the check before an upload, applied to the grid.
#include "product_table/product_table.h"
#include "purchase/upload_validation.h"

namespace taldor {

QString prevalidate_table(ProductTable& table, const QString& comparation_value) {
    const ValidationOutcome outcome =
        validate_rows(table.iterate_rows(), table.grid_settings(), comparation_value);
    // Must come before the new highlights are set: it removes those an earlier check left in these
    // columns, and would wipe the new ones if it ran later.
    table.clear_highlights(
        QList<int>{COL_NAME, COL_QTY, COL_COST, COL_PRICE, COL_BARCODE, COL_CODE, COL_ICPS, COL_ARTICUL});
    for (const CellHighlight& highlight : outcome.highlights) {
        table.set_cell_highlight(highlight.row, highlight.column, highlight.color);
    }
    if (!outcome.duplicate_barcodes.isEmpty()) {
        // Repacks the outcome's pairs of barcode and rows as the list type the table takes; with
        // no duplicates the table isn't called.
        QList<BarcodeRows> duplicates;
        for (const auto& [barcode, rows] : outcome.duplicate_barcodes) {
            duplicates.append(BarcodeRows{barcode, rows});
        }
        table.highlight_duplicate_barcodes(duplicates);
    }
    return outcome.message;
}

} // namespace taldor
