#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

class QComboBox;

namespace taldor {

// Group picker: an editable combo of group paths that filters itself as the user types and
// remembers the last filter (the last committed group), which an empty cell opens with.
// One instance serves every group cell, so the remembered filter is shared by all of them.
class GroupDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit GroupDelegate(QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Options are trimmed; empty ones and repeats are dropped; first appearance keeps its place.
    void set_options(const QStringList& options);
    const QStringList& options() const { return m_options; }
    const QString& last_filter() const { return m_last_filter; }

    // Refills the combo with the options containing `text` (any letter case), the typed text
    // first when it is not itself a match, and leaves the text in the line edit with no entry
    // current. Remembers the text as the filter.
    void _filter_options(QComboBox* combo, const QString& text, bool auto_popup, bool select_all) const;
    void _on_text_edited(QComboBox* combo, const QString& text) const;
    void _apply_last_filter(QComboBox* combo) const;

private:
    QStringList m_options;
    mutable QString m_last_filter;
};

} // namespace taldor
