/*
 * Reads and sets the current entry of a combo box through the whole-number ID in the entry's data.
 * Both sides of a comparison go through variant_integer, so an ID kept as the text "12" matches
 * one kept as the number 12. The document functions treat entry 0 as having no ID: reading it
 * gives none, and a failed search falls back to it.
 */
#include "purchase/selection.h"

#include "purchase/service_json.h"

#include <QComboBox>
#include <QLineEdit>

namespace taldor {

std::optional<qint64> selected_id(const QComboBox* combo) {
    if (combo->currentIndex() < 0) {
        return std::nullopt;
    }
    return variant_integer(combo->currentData());
}

bool select_by_id(QComboBox* combo, const QVariant& id) {
    const std::optional<qint64> wanted = variant_integer(id);
    if (!wanted) {
        return false;
    }
    for (int index = 0; index < combo->count(); ++index) {
        // An entry whose data is no whole number gives an empty optional here, which never equals
        // wanted, as that holds a value.
        if (variant_integer(combo->itemData(index)) == wanted) {
            combo->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

void accept_only_entry_names(QComboBox* combo) {
    QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, combo, [combo] {
        const int named = combo->findText(combo->currentText().trimmed(), Qt::MatchFixedString);
        if (named >= 0) {
            combo->setCurrentIndex(named);
        }
        // Comes after the selection above, so a match shows the entry's own spelling without the
        // typed blanks.
        combo->setEditText(combo->currentIndex() >= 0 ? combo->itemText(combo->currentIndex()) : QString());
    });
}

std::optional<qint64> selected_purchase_doc_id(const QComboBox* combo) {
    if (combo->currentIndex() <= 0) {
        return std::nullopt;
    }
    return variant_integer(combo->currentData());
}

void select_purchase_doc_by_id(QComboBox* combo, const QVariant& id) {
    if (const std::optional<qint64> wanted = variant_integer(id)) {
        for (int index = 1; index < combo->count(); ++index) {
            if (variant_integer(combo->itemData(index)) == wanted) {
                combo->setCurrentIndex(index);
                return;
            }
        }
    }
    if (combo->count() > 0) {
        combo->setCurrentIndex(0);
    }
}

std::optional<qint64> configured_id(const QString& text) {
    return variant_integer(QVariant(text));
}

QVariant id_variant(std::optional<qint64> id) {
    return id ? QVariant(*id) : QVariant();
}

} // namespace taldor
