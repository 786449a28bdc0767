// What the per-row buttons and the Return key of the barcode and code editors do.
#include "common/ui_prompts.h"
#include "product_table.h"

namespace taldor {

// Each handler takes a persistent index because the buttons stay with their row while other rows
// come and go. Qt moves such an index along with its row and makes it invalid once the row is
// removed, so each handler tests isValid() before it reads row().
void ProductTable::_on_row_action(const QPersistentModelIndex& index, RowAction action) {
    switch (action) {
    case RowAction::Duplicate:
        _on_duplicate_clicked(index);
        break;
    case RowAction::Variations:
        _on_variations_clicked(index);
        break;
    case RowAction::Delete:
        _on_delete_clicked(index);
        break;
    }
}

void ProductTable::_on_duplicate_clicked(const QPersistentModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    duplicate_row(index.row());
}

void ProductTable::_on_variations_clicked(const QPersistentModelIndex& index) {
    if (!index.isValid() || !m_variation_picker) {
        return;
    }
    const std::optional<VariationChoice> choice = m_variation_picker(index.row());
    // The picker may have run a dialog; the row can be gone by now.
    if (!choice.has_value() || !index.isValid()) {
        return;
    }
    // row() is read again here, not kept from before the picker ran: rows inserted or removed
    // above in the meantime change the number.
    _create_variations(index.row(), choice->first, choice->second);
}

void ProductTable::_on_delete_clicked(const QPersistentModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    // The user sees which row the question is about.
    selectionModel()->setCurrentIndex(m_model->index(index.row(), COL_ACTIONS),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QMessageBox::StandardButton answer =
        prompts::question(this, QStringLiteral("Удалить строку"), QStringLiteral("Удалить эту строку?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // The prompt may let other events run, so the index is tested a second time before it is used
    // for the removal.
    if (answer != QMessageBox::Yes || !index.isValid()) {
        return;
    }
    m_model->remove_row(index.row());
    // Comes after the removal, so that it works on the rows that are left.
    _ensure_last_row_exists();
}

void ProductTable::_on_barcode_committed(const QPersistentModelIndex& index, const QString& text) {
    if (!index.isValid()) {
        return;
    }
    // Nothing is written to the model here: the trimmed text and the row's present number go out
    // with the signal, and the receiver acts on them.
    emit barcodeEntered(index.row(), text.trimmed());
}

void ProductTable::_on_code_committed(const QPersistentModelIndex& index, const QString& text) {
    if (!index.isValid()) {
        return;
    }
    emit codeEntered(index.row(), text.trimmed());
}

} // namespace taldor
