/*
 * Edits a group cell through a combo box whose entries are refilled as the user types.
 * createEditor loads all options, setEditorData selects the cell's group, _filter_options narrows
 * the list on each edit, and setModelData writes the trimmed text to the model. The editor methods
 * are const, so the filter they share between cells is a mutable member.
 */
#include "group_delegate.h"

#include "product_table/combo_editor.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

namespace taldor {

GroupDelegate::GroupDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* GroupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    Q_UNUSED(option);
    Q_UNUSED(index);
    QComboBox* combo = create_editable_combo(parent);
    combo->setMaxVisibleItems(20);
    combo->setFocusPolicy(Qt::StrongFocus);
    combo->setDuplicatesEnabled(false);
    combo->addItems(m_options);
    keep_typing_in_line_edit_while_popup_open(combo);
    // textEdited fires for the user's changes only, not for the program's.
    connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
            [this, combo](const QString& text) { _on_text_edited(combo, text); });
    return combo;
}

void GroupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo == nullptr) {
        return;
    }
    // A cell holding "shoes" selects the option "Shoes", and a commit then writes the option's
    // spelling.
    const QString current = index.data(Qt::DisplayRole).toString();
    const int found = combo->findText(current, Qt::MatchFixedString); // ignoring letter case
    if (found >= 0) {
        combo->setCurrentIndex(found);
    } else if (!current.isEmpty()) {
        // A group missing from the options is added to this combo only; m_options stays as it is,
        // so the next refill can drop the entry.
        combo->insertItem(0, current);
        combo->setCurrentIndex(0);
    } else if (combo->count() > 0) {
        combo->setCurrentIndex(0);
    }
    combo->lineEdit()->selectAll();
    if (current.trimmed().isEmpty() && !m_last_filter.isEmpty()) {
        // After the editor is shown, so the remembered text is what the user sees, selected.
        QTimer::singleShot(0, combo, [this, combo] { _apply_last_filter(combo); });
    }
}

void GroupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo == nullptr) {
        return;
    }
    // Committing an empty text also empties the remembered filter, so the next empty cell opens
    // without one.
    const QString text = combo->currentText().trimmed();
    model->setData(index, text, Qt::EditRole);
    m_last_filter = text;
}

// Repeats are compared with letter case, so "Shoes" and "shoes" both stay. An open editor keeps
// its entries until its next refill.
void GroupDelegate::set_options(const QStringList& options) {
    QStringList cleaned;
    for (const QString& option : options) {
        const QString text = option.trimmed();
        if (!text.isEmpty() && !cleaned.contains(text)) {
            cleaned.append(text);
        }
    }
    m_options = cleaned;
}

void GroupDelegate::_filter_options(QComboBox* combo, const QString& text, bool auto_popup,
                                    bool select_all) const {
    // Typing alone updates the memory, even if the edit is later cancelled.
    m_last_filter = text.trimmed();
    const QString needle = m_last_filter.toLower();
    QStringList matches;
    {
        // Clearing and refilling change the current entry several times; the blocker hides these
        // steps from the combo's listeners.
        const QSignalBlocker blocker(combo);
        combo->clear();
        if (needle.isEmpty()) {
            matches = m_options;
        } else {
            for (const QString& option : m_options) {
                if (option.toLower().contains(needle)) {
                    matches.append(option);
                }
            }
        }
        // This comparison respects letter case although the filter does not: with the options
        // "Shoes" and "Sport shoes", typing "shoes" lists "shoes", "Shoes", "Sport shoes".
        if (!text.isEmpty() && !matches.contains(text)) {
            combo->addItem(text);
        }
        combo->addItems(matches);
        // Filling an empty combo makes its first entry current, and resetting the index clears the
        // line edit. The text must therefore be set after both.
        combo->setCurrentIndex(-1);
        combo->lineEdit()->setText(text);
    }
    // The typed text alone does not open the list; at least one option has to match.
    if (auto_popup && !matches.isEmpty()) {
        fit_popup_to_entries(combo);
        if (!combo->view()->isVisible()) {
            combo->showPopup();
        }
    }
    if (select_all) {
        combo->lineEdit()->selectAll();
    }
}

void GroupDelegate::_on_text_edited(QComboBox* combo, const QString& text) const {
    _filter_options(combo, text, true, false);
}

// Runs from the event loop, by which time the filter may have been emptied, so it is checked
// again.
void GroupDelegate::_apply_last_filter(QComboBox* combo) const {
    if (m_last_filter.isEmpty()) {
        return;
    }
    _filter_options(combo, m_last_filter, false, true);
}

} // namespace taldor

#include "moc_group_delegate.cpp"
