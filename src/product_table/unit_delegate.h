#pragma once

#include "product_table/unit_value.h"

#include <QList>
#include <QStyledItemDelegate>

namespace taldor {

// Unit picker: an editable combo whose first entry "—" carries no unit ID, followed by the unit
// options. Commits the pair (label, unit ID) as a UnitValue.
class UnitDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit UnitDelegate(QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Replaces the options, in order, as they are.
    void set_options(const QList<UnitValue>& options);
    const QList<UnitValue>& options() const { return m_options; }

    static QString no_unit_text() { return QStringLiteral("—"); }

private:
    QList<UnitValue> m_options;
};

} // namespace taldor
