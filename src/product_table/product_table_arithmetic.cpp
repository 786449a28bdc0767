// The grid's side of the row arithmetic: thin calls into row_arithmetic.h on the model's rows,
// the totals signal, the decimals and the default mark-up.
#include "common/numbers.h"
#include "product_table.h"
#include "product_table/line_edit_delegates.h"
#include "product_table/row_arithmetic.h"
#include "product_table/value_coercion.h"

#include <algorithm>

namespace taldor {

QString ProductTable::_format_quantity(double value) const {
    return format_quantity(value, grid_settings());
}

QString ProductTable::_format_money(double value) const {
    return format_money(value, grid_settings());
}

QString ProductTable::_format_margin(double value) const {
    return format_margin(value);
}

double ProductTable::_round_cost_price(double value) const {
    return round_cost_price(value, grid_settings());
}

double ProductTable::_round_cost_price(const QVariant& value) const {
    return round_cost_price(value, grid_settings());
}

// Writes into the given record only. Unlike the model's setData it derives nothing and emits no
// signal, so a caller working on a row of the grid has to see to both.
bool ProductTable::_assign_value(ProductRowData& row, int column, const QVariant& value) const {
    return assign_value(row, column, value, grid_settings());
}

// Brings a row up to date after one of its numbers changed: the dependent values are derived
// inside update_row, which reports the cells, and only then are the totals considered. Text
// columns take no part in the arithmetic and return at once.
void ProductTable::_on_row_value_changed(int row_index, int column) {
    if (!is_numeric_column(column)) {
        return;
    }
    m_model->update_row(
        row_index, [&](ProductRowData& row) { return derive_after_change(row, column, grid_settings()); });
    _on_model_value_changed(row_index, column);
}

void ProductTable::_on_model_value_changed(int /*row_index*/, int column) {
    // The model has already derived the dependent values; only the totals are left.
    if (is_numeric_column(column) && m_bulk_depth == 0) {
        _emit_totals();
    }
}

void ProductTable::_initialize_amount_fields(ProductRowData& row) const {
    initialize_amount_fields(row, grid_settings());
}

// Like the three helpers below, this changes the record through update_row, so a row number out of
// range is ignored and rowValueChanged is not emitted. The totals are therefore not refreshed from
// here.
void ProductTable::_recalculate_amounts(int row) {
    m_model->update_row(
        row, [this](ProductRowData& record) { return recalculate_amounts(record, grid_settings()); });
}

void ProductTable::_update_price_from_margin(int row) {
    m_model->update_row(
        row, [this](ProductRowData& record) { return update_price_from_margin(record, grid_settings()); });
}

void ProductTable::_update_margin_from_price(int row) {
    m_model->update_row(
        row, [this](ProductRowData& record) { return update_margin_from_price(record, grid_settings()); });
}

void ProductTable::_update_cost_from_amount(int row) {
    m_model->update_row(
        row, [this](ProductRowData& record) { return update_cost_from_amount(record, grid_settings()); });
}

void ProductTable::_update_price_from_amount(int row) {
    m_model->update_row(
        row, [this](ProductRowData& record) { return update_price_from_amount(record, grid_settings()); });
}

// Does not look at m_bulk_depth, which lets a mass update call it while its own bulk scope is
// still open.
void ProductTable::_emit_totals() {
    const GridTotals totals = compute_totals(m_model->rows(), grid_settings());
    emit totalsChanged(totals.quantity, totals.cost, totals.price);
}

void ProductTable::emit_totals() {
    _emit_totals();
}

void ProductTable::configure_numeric_precision(int qty_decimals, int cost_price_decimals) {
    GridSettings settings = grid_settings();
    settings.qty_decimals = clamp_decimals(qty_decimals);
    settings.cost_price_decimals = clamp_decimals(cost_price_decimals);
    // The model must have the new settings before any dataChanged below, because views answer that
    // signal by asking for text, which display_value formats with the model's settings.
    m_model->set_settings(settings);
    m_qty_delegate->update_configuration(settings.qty_decimals);
    for (NumericLineEditDelegate* money :
         {m_cost_delegate, m_price_delegate, m_cost_amount_delegate, m_price_amount_delegate}) {
        money->update_configuration(settings.cost_price_decimals);
    }
    // Works on the local copy of the settings, equal to what the model now holds. It reports only
    // when some row says it changed, so it can't be relied on to redraw the grid.
    m_model->update_all_rows([&settings](ProductRowData& row) { return recalculate_amounts(row, settings); });
    // Quantities, costs and prices themselves keep their values but show with the new format.
    if (m_model->rowCount() > 0) {
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, COL_ACTIONS),
                                  {Qt::DisplayRole});
    }
    _emit_totals();
}

void ProductTable::set_default_margin(const QVariant& value) {
    GridSettings settings = grid_settings();
    // A value that can't be read as a number counts as 0, and so does a negative one: -5 gives 0.
    // Existing rows keep their margin; blank ones get the new default through
    // apply_default_margin_to_blank_rows.
    settings.default_margin_percent =
        std::clamp(variant_number(value).value_or(0.0), 0.0, MAX_MARGIN_PERCENT);
    m_model->set_settings(settings);
}

void ProductTable::apply_default_margin_to_blank_rows() {
    const double margin = default_margin_percent();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        m_model->update_row(row, [margin](ProductRowData& record) {
            ColumnSet changed;
            // Only blank rows are touched, so a margin on a row already filled in is not
            // overwritten. Just the margin is set and reported; nothing is derived from it here.
            if (is_blank_row(record)) {
                record.margin_percent = margin;
                changed.set(COL_MARGIN);
            }
            return changed;
        });
    }
}

} // namespace taldor
