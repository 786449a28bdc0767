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

    bool is_numeric() const { return _numeric; }
    // No combo box for a text column.
    QComboBox* mode_combo() const { return _mode_combo; }
    QLineEdit* value_edit() const { return _value_edit; }
    QPushButton* ok_button() const { return _ok_button; }
    QPushButton* cancel_button() const { return _cancel_button; }
    MassUpdateMode selected_mode() const;

    // "Установить значение — {header}", blanks and em dashes trimmed off both ends.
    static QString title_for(const QString& header);

private:
    void _on_ok();

    bool _numeric;
    Apply _apply;
    QComboBox* _mode_combo = nullptr;
    QLineEdit* _value_edit = nullptr;
    QPushButton* _ok_button = nullptr;
    QPushButton* _cancel_button = nullptr;
};

} // namespace taldor
