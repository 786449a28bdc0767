// Column layout reactions of the grid.
#include "product_table.h"

namespace taldor {

void ProductTable::_on_section_resized(int logical_index, int old_size, int new_size) {
    // Qt also resizes a section to 0 when hiding it and back when showing it, so hiding and
    // showing report widths too.
    if (old_size != new_size) {
        emit columnWidthChanged(logical_index, new_size);
    }
}

void ProductTable::_on_header_context_menu(const QPoint& pos) {
    // The grid itself offers no header menu; the column-layout tools attach theirs here.
    Q_UNUSED(pos);
}

} // namespace taldor
