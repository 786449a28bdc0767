/*
 * Lets the user pick colours and sizes for one table row, starting from the table's presets, the
 * row's own values and the window's last choice.
 */
#include "app/main_window.h"
#include "product_table/variation_picker.h"

namespace taldor {

std::optional<ProductTable::VariationChoice> MainWindow::_pick_variations_for_row(int row) {
    // An index outside the table gives no choice, and the picker is not called.
    if (row < 0 || row >= m_table->rowCount()) {
        return std::nullopt;
    }
    VariationPickRequest request;
    request.parent = this;
    request.color_presets = m_table->variation_color_presets();
    request.size_presets = m_table->variation_size_presets();
    request.row_color = m_table->get_text(row, COL_COLOR);
    request.row_size = m_table->get_text(row, COL_SIZE);
    return pick_variations(request, m_last_variation_colors, m_last_variation_sizes);
}

} // namespace taldor
