// Row arithmetic: coercion of written values, display formats, the derivations between
// quantity, cost, mark-up, price and the amounts, the totals, precision and default mark-up.
#include "common/numbers.h"
#include "product_table.h"
#include "product_table/line_edit_delegates.h"
#include "product_table/value_coercion.h"

#include <algorithm>

namespace taldor {

namespace {

constexpr double kMaxMargin = 1000.0;

int clamp_decimals(int decimals) {
    return std::clamp(decimals, 0, 4);
}

// Quantity and money cells: at 0 decimals zero shows as empty text and other values as whole
// numbers; otherwise fixed decimals with trailing zeros dropped.
QString format_number(double value, int decimals) {
    const int d = clamp_decimals(decimals);
    if (d > 0) {
        return trimmed_fixed_text(value, d);
    }
    if (value == 0.0) {
        return {};
    }
    const double whole = round_to_decimals(value, 0);
    if (whole == 0.0) {
        return QStringLiteral("0");
    }
    return QString::fromStdString(fixed_text(whole, 0));
}

bool is_blank(const ProductRowData& row) {
    return row.articul.trimmed().isEmpty() && row.name.trimmed().isEmpty() &&
           row.description.trimmed().isEmpty() && row.group.trimmed().isEmpty() &&
           row.color.trimmed().isEmpty() && row.size.trimmed().isEmpty() && row.barcode.trimmed().isEmpty() &&
           row.quantity == 0.0 && row.cost == 0.0 && row.price == 0.0 && row.margin_percent == 0.0;
}

const QList<int> kDisplayAndEdit{Qt::DisplayRole, Qt::EditRole};
const QList<int> kDisplay{Qt::DisplayRole};

} // namespace

QString ProductTable::_format_quantity(double value) const {
    return format_number(value, _qty_decimals);
}

QString ProductTable::_format_money(double value) const {
    return format_number(value, _cost_price_decimals);
}

QString ProductTable::_format_margin(double value) const {
    return trimmed_fixed_text(value, 2);
}

double ProductTable::_round_cost_price(double value) const {
    return round_to_decimals(value, clamp_decimals(_cost_price_decimals));
}

double ProductTable::_round_cost_price(const QVariant& value) const {
    return _round_cost_price(variant_number(value).value_or(0.0));
}

bool ProductTable::_assign_value(ProductRowData& row, int column, const QVariant& value) {
    const ProductRowData before = row;
    switch (column) {
    case COL_ARTICUL:
        row.articul = variant_text(value);
        break;
    case COL_NAME:
        row.name = variant_text(value);
        break;
    case COL_DESCRIPTION:
        row.description = variant_text(value);
        break;
    case COL_GROUP:
        row.group = variant_text(value);
        break;
    case COL_COLOR:
        row.color = variant_text(value);
        break;
    case COL_SIZE:
        row.size = variant_text(value);
        break;
    case COL_LAST_PURCHASE_COST:
        row.last_purchase_cost = variant_text(value);
        break;
    case COL_BARCODE:
        row.barcode = variant_text(value);
        break;
    case COL_CODE:
        row.code = variant_text(value);
        break;
    case COL_ICPS:
        row.icps = variant_text(value);
        break;
    case COL_ID:
        row.item_id = variant_text(value);
        break;
    case COL_UNIT:
        if (value.typeId() == qMetaTypeId<UnitValue>()) {
            const UnitValue unit = value.value<UnitValue>();
            row.unit_label = unit.label.trimmed();
            row.unit_id = unit.id;
        } else {
            row.unit_label = variant_text(value);
            row.unit_id.reset();
        }
        break;
    case COL_QTY:
    case COL_MARGIN: {
        const std::optional<double> number = variant_number(value);
        if (!number.has_value()) {
            return false;
        }
        (column == COL_QTY ? row.quantity : row.margin_percent) = *number;
        break;
    }
    case COL_COST:
        row.cost = _round_cost_price(value);
        break;
    case COL_PRICE:
        row.price = _round_cost_price(value);
        break;
    case COL_COST_AMOUNT:
        row.cost_amount = _round_cost_price(value);
        break;
    case COL_PRICE_AMOUNT:
        row.price_amount = _round_cost_price(value);
        break;
    default:
        return false;
    }
    return !(row == before);
}

void ProductTable::_on_row_value_changed(int row_index, int column) {
    switch (column) {
    case COL_QTY:
        break;
    case COL_COST:
    case COL_MARGIN:
        _update_price_from_margin(row_index);
        break;
    case COL_PRICE:
        _update_margin_from_price(row_index);
        break;
    case COL_COST_AMOUNT:
        _update_cost_from_amount(row_index);
        break;
    case COL_PRICE_AMOUNT:
        _update_price_from_amount(row_index);
        break;
    default:
        return;
    }
    _recalculate_amounts(row_index);
    if (_bulk_depth == 0) {
        _emit_totals();
    }
}

void ProductTable::_initialize_amount_fields(ProductRowData& row) const {
    row.cost_amount = _round_cost_price(row.quantity * row.cost);
    row.price_amount = _round_cost_price(row.quantity * row.price);
}

void ProductTable::_recalculate_amounts(int row) {
    if (!_is_row(row)) {
        return;
    }
    ProductRowData& data = _model->row_data(row);
    const double cost_amount = _round_cost_price(data.quantity * data.cost);
    const double price_amount = _round_cost_price(data.quantity * data.price);
    if (cost_amount != data.cost_amount) {
        data.cost_amount = cost_amount;
        _model->emit_cell_changed(row, COL_COST_AMOUNT, kDisplayAndEdit);
    }
    if (price_amount != data.price_amount) {
        data.price_amount = price_amount;
        _model->emit_cell_changed(row, COL_PRICE_AMOUNT, kDisplayAndEdit);
    }
}

void ProductTable::_update_price_from_margin(int row) {
    if (_block_calc || !_is_row(row)) {
        return;
    }
    ProductRowData& data = _model->row_data(row);
    const double cost = _round_cost_price(data.cost);
    if (cost <= 0.0) {
        return;
    }
    const double price = _round_cost_price(cost * (1.0 + data.margin_percent / 100.0));
    _block_calc = true;
    data.price = price;
    _model->emit_cell_changed(row, COL_PRICE, kDisplay);
    _block_calc = false;
}

void ProductTable::_update_margin_from_price(int row) {
    if (_block_calc || !_is_row(row)) {
        return;
    }
    ProductRowData& data = _model->row_data(row);
    const double cost = _round_cost_price(data.cost);
    const double price = _round_cost_price(data.price);
    if (cost <= 0.0) {
        return;
    }
    const double margin = std::clamp((price - cost) / cost * 100.0, 0.0, kMaxMargin);
    _block_calc = true;
    data.margin_percent = margin;
    _model->emit_cell_changed(row, COL_MARGIN, kDisplay);
    _block_calc = false;
}

void ProductTable::_update_cost_from_amount(int row) {
    if (!_is_row(row)) {
        return;
    }
    ProductRowData& data = _model->row_data(row);
    const double quantity = data.quantity;
    const double amount = _round_cost_price(data.cost_amount);
    if (quantity <= 0.0) {
        if (amount != 0.0) {
            data.cost_amount = 0.0;
            _model->emit_cell_changed(row, COL_COST_AMOUNT, kDisplayAndEdit);
        }
        return;
    }
    const double cost = _round_cost_price(amount / quantity);
    if (cost != _round_cost_price(data.cost)) {
        _block_calc = true;
        data.cost = cost;
        _model->emit_cell_changed(row, COL_COST, kDisplayAndEdit);
        _block_calc = false;
    }
    _update_price_from_margin(row);
}

void ProductTable::_update_price_from_amount(int row) {
    if (!_is_row(row)) {
        return;
    }
    ProductRowData& data = _model->row_data(row);
    const double quantity = data.quantity;
    const double amount = _round_cost_price(data.price_amount);
    if (quantity <= 0.0) {
        if (amount != 0.0) {
            data.price_amount = 0.0;
            _model->emit_cell_changed(row, COL_PRICE_AMOUNT, kDisplayAndEdit);
        }
        return;
    }
    const double price = _round_cost_price(amount / quantity);
    if (price != _round_cost_price(data.price)) {
        _block_calc = true;
        data.price = price;
        _model->emit_cell_changed(row, COL_PRICE, kDisplayAndEdit);
        _block_calc = false;
    }
    _update_margin_from_price(row);
}

void ProductTable::_emit_totals() {
    double quantity_total = 0.0;
    double cost_total = 0.0;
    double price_total = 0.0;
    for (const ProductRowData& row : _model->rows()) {
        quantity_total += row.quantity;
        cost_total += row.quantity * row.cost;
        price_total += row.quantity * row.price;
    }
    emit totalsChanged(round_to_decimals(quantity_total, clamp_decimals(_qty_decimals)),
                       round_to_decimals(cost_total, clamp_decimals(_cost_price_decimals)),
                       round_to_decimals(price_total, clamp_decimals(_cost_price_decimals)));
}

void ProductTable::emit_totals() {
    _emit_totals();
}

void ProductTable::configure_numeric_precision(int qty_decimals, int cost_price_decimals) {
    _qty_decimals = clamp_decimals(qty_decimals);
    _cost_price_decimals = clamp_decimals(cost_price_decimals);
    _qty_delegate->update_configuration(_qty_decimals);
    for (_NumericLineEditDelegate* money :
         {_cost_delegate, _price_delegate, _cost_amount_delegate, _price_amount_delegate}) {
        money->update_configuration(_cost_price_decimals);
    }
    for (int row = 0; row < _model->rowCount(); ++row) {
        _recalculate_amounts(row);
    }
    // Quantities, costs and prices themselves keep their values but show with the new format.
    if (_model->rowCount() > 0) {
        emit _model->dataChanged(_model->index(0, 0), _model->index(_model->rowCount() - 1, COL_ACTIONS),
                                 {Qt::DisplayRole});
    }
    _emit_totals();
}

void ProductTable::set_default_margin(const QVariant& value) {
    _default_margin_percent = std::clamp(variant_number(value).value_or(0.0), 0.0, kMaxMargin);
}

void ProductTable::apply_default_margin_to_blank_rows() {
    for (int row = 0; row < _model->rowCount(); ++row) {
        ProductRowData& data = _model->row_data(row);
        if (is_blank(data)) {
            data.margin_percent = _default_margin_percent;
            _model->emit_cell_changed(row, COL_MARGIN, kDisplay);
        }
    }
}

} // namespace taldor
