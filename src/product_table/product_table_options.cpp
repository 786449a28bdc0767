// Option setters: groups, units and the default unit, variation presets and picker.
#include "product_table.h"
#include "product_table/group_delegate.h"
#include "product_table/unit_delegate.h"
#include "product_table/value_coercion.h"

namespace taldor {

namespace {

std::optional<int> unit_id_from(const QVariant& value) {
    if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())) {
        return std::nullopt;
    }
    // A value that is not a whole number matches no unit option, which is what no default
    // unit does as well.
    return variant_whole_number(value);
}

} // namespace

void ProductTable::set_group_options(const QStringList& options) {
    _group_options = options;
    _group_delegate->set_options(_group_options);
}

void ProductTable::set_unit_options(const QList<UnitValue>& options, const QVariant& default_unit_id) {
    _unit_options = options;
    _default_unit_id = unit_id_from(default_unit_id);
    _unit_delegate->set_options(_unit_options);
    _apply_default_units_to_rows();
}

void ProductTable::set_default_unit_id(const QVariant& unit_id) {
    _default_unit_id = unit_id_from(unit_id);
    _apply_default_units_to_rows();
}

void ProductTable::_apply_default_units_to_rows() {
    const std::optional<UnitValue> unit = _default_unit();
    if (!unit.has_value()) {
        return;
    }
    for (int row = 0; row < _model->rowCount(); ++row) {
        ProductRowData& data = _model->row_data(row);
        if (!data.unit_id.has_value() && data.unit_label.isEmpty()) {
            data.unit_label = unit->label;
            data.unit_id = unit->id;
            _model->emit_cell_changed(row, COL_UNIT, {Qt::DisplayRole});
        }
    }
}

void ProductTable::set_variation_presets(const QList<QStringList>& colors, const QList<QStringList>& sizes) {
    _variation_color_presets = colors;
    _variation_size_presets = sizes;
}

void ProductTable::set_variation_picker(VariationPicker picker) {
    _variation_picker = std::move(picker);
}

} // namespace taldor
