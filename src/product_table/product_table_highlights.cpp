// Cell highlights and the primary-barcode map used to find duplicate barcodes.
#include "product_table.h"

#include <QBrush>
#include <QColor>
#include <QHash>

namespace taldor {

namespace {

const QString DUPLICATE_BARCODE_COLOR = QStringLiteral("#ffebee");

} // namespace

// Groups row numbers by primary barcode in order of first appearance. Primary barcodes A, none, B,
// A in rows 0 to 3 give A with rows 0 and 3, then B with row 2. Barcodes found once are included
// too.
QList<BarcodeRows> ProductTable::barcodes_map() const {
    QList<BarcodeRows> result;
    // Holds positions in the result rather than pointers, since appending may move the list's
    // elements.
    QHash<QString, qsizetype> slot_of;
    const std::vector<ProductRowData>& rows = m_model->rows();
    for (size_t row = 0; row < rows.size(); ++row) {
        const QString barcode = primary_barcode_of_cell(rows[row].barcode);
        if (barcode.isEmpty()) {
            continue;
        }
        const auto found = slot_of.constFind(barcode);
        if (found == slot_of.constEnd()) {
            slot_of.insert(barcode, result.size());
            result.append(BarcodeRows{barcode, {static_cast<int>(row)}});
        } else {
            result[*found].rows.append(static_cast<int>(row));
        }
    }
    return result;
}

void ProductTable::set_cell_highlight(int row, int column, const QString& color) {
    // Must come before the parsing: an empty string is no valid colour either and would leave the
    // old highlight in place instead of removing it.
    if (color.isEmpty()) {
        m_model->set_background(row, column, QBrush());
        return;
    }
    const QColor parsed(color);
    if (!parsed.isValid()) {
        return; // not a colour name: the cell keeps what it has
    }
    m_model->set_background(row, column, QBrush(parsed));
}

void ProductTable::clear_highlights(const std::optional<QList<int>>& columns) {
    m_model->clear_backgrounds(columns);
}

void ProductTable::clear_barcode_highlight() {
    m_model->clear_backgrounds(QList<int>{COL_BARCODE});
}

void ProductTable::highlight_duplicate_barcodes(const QList<BarcodeRows>& duplicates) {
    // Cells marked by an earlier call lose their colour first, otherwise a barcode corrected since
    // then would stay marked.
    clear_barcode_highlight();
    for (const BarcodeRows& entry : duplicates) {
        // Lets the whole result of barcodes_map be passed in unfiltered.
        if (entry.rows.size() < 2) {
            continue;
        }
        for (int row : entry.rows) {
            set_cell_highlight(row, COL_BARCODE, DUPLICATE_BARCODE_COLOR);
        }
    }
}

} // namespace taldor
