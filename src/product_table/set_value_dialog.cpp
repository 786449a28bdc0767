// The set-value dialog of the grid's header menu.
#include "product_table/set_value_dialog.h"

#include "common/ui_prompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace taldor {

namespace {

bool is_title_trim_char(QChar c) {
    return c == QLatin1Char(' ') || c == QChar(0x2014);
}

} // namespace

QString SetValueDialog::title_for(const QString& header) {
    const QString title = QStringLiteral("Установить значение — %1").arg(header);
    qsizetype begin = 0;
    qsizetype end = title.size();
    while (begin < end && is_title_trim_char(title.at(begin))) {
        ++begin;
    }
    while (end > begin && is_title_trim_char(title.at(end - 1))) {
        --end;
    }
    return title.mid(begin, end - begin);
}

SetValueDialog::SetValueDialog(const QString& header, bool numeric, Apply apply, QWidget* parent)
    : QDialog(parent), _numeric(numeric), _apply(std::move(apply)) {
    setModal(true);
    setWindowTitle(title_for(header));

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    if (_numeric) {
        _mode_combo = new QComboBox(this);
        for (MassUpdateMode mode : mass_update_modes()) {
            _mode_combo->addItem(mass_update_label(mode), mass_update_name(mode));
        }
        _mode_combo->setCurrentIndex(0);
        form->addRow(QStringLiteral("Режим"), _mode_combo);
    }
    _value_edit = new QLineEdit(this);
    _value_edit->setPlaceholderText(_numeric ? QStringLiteral("Введите число")
                                             : QStringLiteral("Введите значение"));
    form->addRow(QStringLiteral("Значение"), _value_edit);
    layout->addLayout(form);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    _ok_button = buttons->button(QDialogButtonBox::Ok);
    _cancel_button = buttons->button(QDialogButtonBox::Cancel);
    // OK is checked here rather than through accepted(), so a refused entry keeps the dialog open.
    _ok_button->setAutoDefault(true);
    _ok_button->setDefault(true);
    connect(_ok_button, &QPushButton::clicked, this, &SetValueDialog::_on_ok);
    connect(_cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

MassUpdateMode SetValueDialog::selected_mode() const {
    if (_mode_combo == nullptr) {
        return MassUpdateMode::Set;
    }
    return mass_update_mode_from_name(_mode_combo->currentData().toString()).value_or(MassUpdateMode::Set);
}

void SetValueDialog::_on_ok() {
    if (!_numeric) {
        // Text columns take the text exactly as typed; empty text clears the column.
        if (!_apply || _apply(MassUpdateMode::Set, std::nullopt, _value_edit->text())) {
            accept();
        }
        return;
    }
    const MassUpdateMode mode = selected_mode();
    const MassUpdateEntry entry = read_mass_update_number(_value_edit->text(), mode);
    if (!entry.number.has_value()) {
        prompts::warning(this, set_value_title(), entry.error);
        return;
    }
    if (!_apply || _apply(mode, entry.number, _value_edit->text())) {
        accept();
    }
}

} // namespace taldor
