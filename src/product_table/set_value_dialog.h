#pragma once

#include "product_table/mass_update.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace taldor {

// The dialog of the header menu's "Установить значение": a mode (numeric columns only) and a
// value for one column of every row. OK checks the entry and hands it to `apply`; the dialog
// closes only when `apply` accepted it, so after a warning it stays open with its contents.
class SetValueDialog : public QDialog {
    Q_OBJECT

public:
    // Runs the update; false when it was refused (the refusal has been reported already).
    using Apply = std::function<bool(MassUpdateMode mode, std::optional<double> number, const QString& text)>;

    SetValueDialog(const QString& header, bool numeric, Apply apply, QWidget* parent = nullptr);

    bool is_numeric() const { return m_numeric; }
    // No combo box for a text column.
    QComboBox* mode_combo() const { return m_mode_combo; }
    QLineEdit* value_edit() const { return m_value_edit; }
    QPushButton* ok_button() const { return m_ok_button; }
    QPushButton* cancel_button() const { return m_cancel_button; }
    MassUpdateMode selected_mode() const;

    // "Установить значение — {header}", blanks and em dashes trimmed off both ends.
    static QString title_for(const QString& header);

private:
    void _on_ok();

    bool m_numeric;
    Apply m_apply;
    QComboBox* m_mode_combo = nullptr;
    QLineEdit* m_value_edit = nullptr;
    QPushButton* m_ok_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
};

} // namespace taldor
