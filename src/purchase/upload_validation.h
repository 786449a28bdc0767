#pragma once

#include "product_table/grid_settings.h"
#include "product_table/product_row.h"

#include <QList>
#include <QString>
#include <vector>

namespace taldor {

class ProductTable;

// Highlight colours of the check before an upload.
inline const QString MISSING_BARCODE_COLOR = QStringLiteral("#fff9c4");
inline const QString PROBLEM_COLOR = QStringLiteral("#ffebee");

struct CellHighlight {
    int row = 0;
    int column = 0;
    QString color;

    friend bool operator==(const CellHighlight&, const CellHighlight&) = default;
};

// What the check found: the problem text (empty when the rows pass) and the cells to colour.
// Duplicate barcodes are listed apart (value, rows) because the grid colours them itself.
struct ValidationOutcome {
    QString message;
    std::vector<CellHighlight> highlights;
    QList<QPair<QString, QList<int>>> duplicate_barcodes;
};

// The check on plain rows (cost and price rounded as the grid reads them); touches no widget.
// `comparation_value` is the matching field ("Barcode", "Code", "Name", "Articul", "Default";
// empty counts as "Barcode"; compared trimmed and lower-cased).
ValidationOutcome validate_rows(const std::vector<ProductRowData>& rows, const GridSettings& settings,
                                const QString& comparation_value);

// The check on the grid: clears the highlights of the checked columns, colours what the check
// found and returns the problem text (empty when the table passes). GUI thread.
QString prevalidate_table(ProductTable& table, const QString& comparation_value);

} // namespace taldor
