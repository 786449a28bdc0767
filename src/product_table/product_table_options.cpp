// Option setters: groups, units and the default unit, variation presets and picker.
#include "product_table.h"
#include "product_table/group_delegate.h"
#include "product_table/unit_delegate.h"
#include "product_table/value_coercion.h"

namespace taldor {

namespace {

std::optional<int> unit_id_from(const QVariant& value) {
    // An invalid variant and a blank string both mean that no default unit is wanted.
    if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())) {
        return std::nullopt;
    }
    // A value that is not a whole number matches no unit option, which is what no default
    // unit does as well.
    return variant_whole_number(value);
}

} // namespace

void ProductTable::set_group_options(const QStringList& options) {
    m_group_options = options;
    m_group_delegate->set_options(m_group_options);
}

void ProductTable::set_unit_options(const QList<UnitValue>& options, const QVariant& default_unit_id) {
    m_unit_options = options;
    m_default_unit_id = unit_id_from(default_unit_id);
    m_unit_delegate->set_options(m_unit_options);
    // Runs once the options and the default id are both in place, so the rows are filled from the
    // new state.
    _apply_default_units_to_rows();
}

void ProductTable::set_default_unit_id(const QVariant& unit_id) {
    m_default_unit_id = unit_id_from(unit_id);
    _apply_default_units_to_rows();
}

void ProductTable::_apply_default_units_to_rows() {
    const std::optional<UnitValue> unit = _default_unit();
    // Without a default unit the rows stay as they are; units filled in earlier are not taken
    // back.
    if (!unit.has_value()) {
        return;
    }
    for (int row = 0; row < m_model->rowCount(); ++row) {
        m_model->update_row(row, [&unit](ProductRowData& record) {
            ColumnSet changed;
            // A label without an id also counts as a unit already set. Since a filled row no
            // longer qualifies, changing the default later affects only rows still without a unit.
            // Label and id are set together, as both belong to the one unit cell.
            if (!record.unit_id.has_value() && record.unit_label.isEmpty()) {
                record.unit_label = unit->label;
                record.unit_id = unit->id;
                changed.set(COL_UNIT);
            }
            return changed;
        });
    }
}

// Only stores the presets; no row changes.
void ProductTable::set_variation_presets(const QList<QStringList>& colors, const QList<QStringList>& sizes) {
    m_variation_color_presets = colors;
    m_variation_size_presets = sizes;
}

// An empty picker is allowed: _on_variations_clicked then returns without doing anything.
void ProductTable::set_variation_picker(VariationPicker picker) {
    m_variation_picker = std::move(picker);
}

} // namespace taldor
