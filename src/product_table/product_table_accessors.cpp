// Typed cell accessors: how the other parts of the program read and write cells. Every write
// goes through the model, so it is coerced and recalculated exactly like a user's edit.
#include "product_table.h"
#include "product_table/value_coercion.h"

namespace taldor {

// Reads take the row's record from the model and pick a field by column, while writes build a
// model index and hand the value to setData under the edit role. The row or cell is checked before
// the model is touched. Text and numeric columns have separate readers, and asking one for the
// other's column gives an empty string or 0.0, which looks the same as a blank cell.
QString ProductTable::get_text(int row, int column) const {
    if (!_is_row(row)) {
        return {};
    }
    const ProductRowData& record = m_model->row_data(row);
    switch (column) {
    case COL_ARTICUL:
        return record.articul;
    case COL_NAME:
        return record.name;
    case COL_DESCRIPTION:
        return record.description;
    case COL_GROUP:
        return record.group;
    case COL_COLOR:
        return record.color;
    case COL_SIZE:
        return record.size;
    case COL_BARCODE:
        return record.barcode;
    case COL_CODE:
        return record.code;
    case COL_ICPS:
        return record.icps;
    case COL_ID:
        return record.item_id;
    case COL_LAST_PURCHASE_COST:
        return record.last_purchase_cost;
    default:
        return {};
    }
}

// The value is passed on unconverted, and the result of setData is dropped, so the caller does not
// learn whether the model took it.
void ProductTable::set_text(int row, int column, const QVariant& value) {
    if (!_is_cell(row, column)) {
        return;
    }
    m_model->setData(m_model->index(row, column), value, Qt::EditRole);
}

double ProductTable::get_number(int row, int column) const {
    if (!_is_row(row)) {
        return 0.0;
    }
    const ProductRowData& record = m_model->row_data(row);
    switch (column) {
    case COL_QTY:
        return record.quantity;
    case COL_MARGIN:
        return record.margin_percent;
    case COL_COST:
        // Money is rounded on reading too, so with two decimals a stored 12.346 reads as 12.35.
        // Quantity and margin come back exactly as stored.
        return _round_cost_price(record.cost);
    case COL_PRICE:
        return _round_cost_price(record.price);
    case COL_COST_AMOUNT:
        return _round_cost_price(record.cost_amount);
    case COL_PRICE_AMOUNT:
        return _round_cost_price(record.price_amount);
    default:
        return 0.0;
    }
}

void ProductTable::set_number(int row, int column, const QVariant& value) {
    if (!_is_cell(row, column)) {
        return;
    }
    double number = 0.0;
    switch (column) {
    case COL_COST:
    case COL_PRICE:
    case COL_COST_AMOUNT:
    case COL_PRICE_AMOUNT:
        // A value that is not a number becomes 0.0 here and is written, whereas in the default
        // branch it leaves the cell unchanged.
        number = _round_cost_price(value);
        break;
    default: {
        const std::optional<double> converted = variant_number(value);
        if (!converted.has_value()) {
            return; // not a number: nothing to write
        }
        number = *converted;
        break;
    }
    }
    m_model->setData(m_model->index(row, column), number, Qt::EditRole);
}

void ProductTable::set_last_purchase_cost(int row, const QString& value) {
    if (!_is_row(row)) {
        return;
    }
    // Only the row needs checking, as the column is fixed. The value stays text and is not
    // rounded.
    m_model->setData(m_model->index(row, COL_LAST_PURCHASE_COST), value.trimmed(), Qt::EditRole);
}

UnitValue ProductTable::get_unit(int row) const {
    if (!_is_row(row)) {
        return {};
    }
    const ProductRowData& record = m_model->row_data(row);
    return UnitValue{record.unit_label, record.unit_id};
}

void ProductTable::set_unit(int row, const QString& label, std::optional<int> unit_id) {
    if (!_is_row(row)) {
        return;
    }
    // Label and id travel in one QVariant, so a single setData call carries both. Two separate
    // writes could leave a label beside the id of another unit.
    m_model->setData(m_model->index(row, COL_UNIT), QVariant::fromValue(UnitValue{label, unit_id}),
                     Qt::EditRole);
}

} // namespace taldor
