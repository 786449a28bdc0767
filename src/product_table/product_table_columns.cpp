// Column layout of the grid: visibility, widths, the stored column state and the header menu.
#include "common/numbers.h"
#include "product_table.h"
#include "product_table/column_state.h"
#include "product_table/value_coercion.h"

#include <QHeaderView>
#include <QMenu>
#include <nlohmann/json.hpp>
#include <string>

namespace taldor {

namespace {

// A column that comes back from hiding with no usable width gets the default one.
void restore_usable_width(QHeaderView* header, int column) {
    if (header->sectionSize(column) < header->minimumSectionSize()) {
        header->resizeSection(column, header->defaultSectionSize());
    }
}

std::optional<int> column_key(const std::string& key) {
    return parse_int(QString::fromStdString(key));
}

} // namespace

void ProductTable::_on_section_resized(int logical_index, int old_size, int new_size) {
    // Qt also resizes a section to 0 when hiding it and back when showing it, so hiding and
    // showing report widths too.
    if (old_size != new_size) {
        emit columnWidthChanged(logical_index, new_size);
    }
}

void ProductTable::setColumnHidden(int column, bool hide) {
    if (model() == nullptr || column < 0 || column >= model()->columnCount()) {
        return;
    }
    if (isColumnHidden(column) == hide) {
        return;
    }
    QTableView::setColumnHidden(column, hide);
    if (!hide) {
        restore_usable_width(horizontalHeader(), column);
    }
    emit columnVisibilityChanged(column, !hide);
}

nlohmann::ordered_json ProductTable::column_state() const {
    nlohmann::ordered_json widths = nlohmann::ordered_json::object();
    nlohmann::ordered_json hidden = nlohmann::ordered_json::object();
    if (model() != nullptr) {
        const QHeaderView* header = horizontalHeader();
        for (int column = 0; column < model()->columnCount(); ++column) {
            const std::string key = std::to_string(column);
            const bool is_hidden = header->isSectionHidden(column);
            widths[key] = is_hidden ? 0 : header->sectionSize(column);
            hidden[key] = is_hidden;
        }
    }
    nlohmann::ordered_json state = nlohmann::ordered_json::object();
    state["widths"] = std::move(widths);
    state["hidden"] = std::move(hidden);
    return state;
}

QString ProductTable::column_state_text() const {
    return taldor::column_state_text(column_state());
}

void ProductTable::apply_column_state(const nlohmann::ordered_json& state, const QSet<int>& enforce_visible) {
    if (!state.is_object() || state.empty() || model() == nullptr) {
        return;
    }
    const int columns = model()->columnCount();
    QHeaderView* header = horizontalHeader();

    const auto widths = state.find("widths");
    if (widths != state.end() && widths->is_object()) {
        for (const auto& [key, value] : widths->items()) {
            const std::optional<int> column = column_key(key);
            const std::optional<int> width = dict_whole_number(value);
            if (!column.has_value() || !width.has_value() || *column < 0 || *column >= columns ||
                *width <= 0) {
                continue;
            }
            header->resizeSection(*column, *width);
        }
    }

    const auto hidden = state.find("hidden");
    if (hidden != state.end() && hidden->is_object()) {
        for (const auto& [key, value] : hidden->items()) {
            const std::optional<int> column = column_key(key);
            if (!column.has_value() || *column < 0 || *column >= columns) {
                continue;
            }
            const bool hide = value.is_boolean() && value.get<bool>() && !enforce_visible.contains(*column);
            // The view's own operation: applying a stored layout reports no visibility changes.
            QTableView::setColumnHidden(*column, hide);
            if (!hide) {
                restore_usable_width(header, *column);
            }
        }
    }
}

void ProductTable::_on_header_context_menu(const QPoint& pos) {
    QHeaderView* header = horizontalHeader();
    const int column = header->logicalIndexAt(pos);
    if (!is_grid_column(column) || is_read_only_column(column)) {
        return;
    }
    if (m_header_menu == nullptr) {
        // One menu for the grid's lifetime: choosing its entry opens a modal dialog, which must
        // not outlive the menu that started it.
        m_header_menu = new QMenu(this);
        QAction* set_value = m_header_menu->addAction(QStringLiteral("Установить значение"));
        connect(set_value, &QAction::triggered, this,
                [this] { _show_set_value_dialog(m_header_menu_column); });
    }
    m_header_menu_column = column;
    m_header_menu->popup(header->viewport()->mapToGlobal(pos));
}

} // namespace taldor
