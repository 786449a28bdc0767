/*
 * Edits a unit cell through an editable combo box. createEditor fills it from the current options,
 * setEditorData selects the cell's present unit, and setModelData writes label and ID back
 * together as one UnitValue. The ID travels as item data, where an invalid QVariant stands for no
 * ID.
 */
#include "unit_delegate.h"

#include "product_table/combo_editor.h"
#include "product_table/value_coercion.h"

#include <QComboBox>

namespace taldor {

namespace {

// The invalid QVariant for a missing ID is read back as no value by variant_whole_number, so it
// cannot turn into ID 0.
QVariant id_data(const std::optional<int>& id) {
    return id.has_value() ? QVariant(*id) : QVariant();
}

} // namespace

UnitDelegate::UnitDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* UnitDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    Q_UNUSED(option);
    Q_UNUSED(index);
    QComboBox* combo = create_editable_combo(parent);
    combo->addItem(no_unit_text(), QVariant());
    for (const UnitValue& option_value : m_options) {
        combo->addItem(option_value.label, id_data(option_value.id));
    }
    return combo;
}

void UnitDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo == nullptr) {
        return;
    }
    const QString label = index.data(Qt::DisplayRole).toString();
    // Matching is by label, exact and case-sensitive. A label outside the options is inserted at
    // position 1, just below the no-unit entry, with the cell's own UserRole data, so opening the
    // editor does not replace it with another unit. An empty label selects entry 0.
    const int found = combo->findText(label, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0) {
        combo->setCurrentIndex(found);
    } else if (!label.isEmpty()) {
        combo->insertItem(1, label, index.data(Qt::UserRole));
        combo->setCurrentIndex(1);
    } else {
        combo->setCurrentIndex(0);
    }
}

void UnitDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo == nullptr) {
        return;
    }
    const UnitValue unit{combo->currentText().trimmed(), variant_whole_number(combo->currentData())};
    model->setData(index, QVariant::fromValue(unit), Qt::EditRole);
}

// Options are read in createEditor, so an editor that is already open keeps its old entries.
void UnitDelegate::set_options(const QList<UnitValue>& options) {
    m_options = options;
}

} // namespace taldor

#include "moc_unit_delegate.cpp"
