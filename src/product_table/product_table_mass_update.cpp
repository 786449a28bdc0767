// The header menu's set-value dialog and the mass update of one column in every row.
#include "common/ui_prompts.h"
#include "product_table.h"
#include "product_table/bulk_scope.h"
#include "product_table/set_value_dialog.h"

#include <QApplication>
#include <cmath>
#include <vector>

namespace taldor {

void ProductTable::_show_set_value_dialog(int column) {
    if (!is_grid_column(column) || is_read_only_column(column)) {
        return;
    }
    const QString header = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    SetValueDialog dialog(
        header, is_numeric_column(column),
        [this, column](MassUpdateMode mode, std::optional<double> number, const QString& text) {
            return _apply_mass_update(column, mode, number, text);
        },
        this);
    prompts::exec_dialog(dialog);
}

bool ProductTable::_apply_mass_update(int column, MassUpdateMode mode, std::optional<double> numeric_value,
                                      const QString& text_value) {
    if (!is_grid_column(column) || is_read_only_column(column)) {
        return false;
    }
    const int rows = rowCount();
    // One totals signal at the end instead of one per row.
    const BulkScope bulk(m_bulk_depth);

    if (is_numeric_column(column)) {
        if (!numeric_value.has_value()) {
            return false;
        }
        // Every result is worked out before any cell changes: one value that is not finite
        // refuses the whole update, since the rest of the grid counts on finite numbers.
        std::vector<std::optional<double>> results(static_cast<size_t>(rows));
        bool finite = std::isfinite(*numeric_value);
        for (int row = 0; row < rows && finite; ++row) {
            const std::optional<double> result =
                mass_update_value(mode, get_number(row, column), *numeric_value);
            finite = !result.has_value() || std::isfinite(*result);
            results[static_cast<size_t>(row)] = result;
        }
        if (!finite) {
            QWidget* parent = QApplication::activeModalWidget();
            prompts::warning(parent != nullptr ? parent : this, set_value_title(), invalid_number_message());
            return false;
        }
        for (int row = 0; row < rows; ++row) {
            if (const std::optional<double>& result = results[static_cast<size_t>(row)]; result.has_value()) {
                set_number(row, column, *result);
            }
        }
    } else if (column == COL_UNIT) {
        QString label = text_value.trimmed();
        std::optional<int> unit_id;
        if (!label.isEmpty()) {
            for (const UnitValue& option : m_unit_options) {
                if (option.label.compare(label, Qt::CaseInsensitive) == 0) {
                    label = option.label;
                    unit_id = option.id;
                    break;
                }
            }
        }
        for (int row = 0; row < rows; ++row) {
            set_unit(row, label, unit_id);
        }
    } else {
        // Through the model, not the editors: setting barcodes or codes this way looks nothing up.
        for (int row = 0; row < rows; ++row) {
            set_text(row, column, text_value);
        }
    }
    _emit_totals();
    return true;
}

} // namespace taldor
