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

// Narrows a [begin, end) window from both sides, so inner blanks and dashes stay. With an empty
// header the trailing " — " is cut and "Установить значение" remains.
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

// Builds the form for one of two shapes fixed by `numeric`. For a text column m_mode_combo stays
// null, and selected_mode depends on that.
SetValueDialog::SetValueDialog(const QString& header, bool numeric, Apply apply, QWidget* parent)
    : QDialog(parent), m_numeric(numeric), m_apply(std::move(apply)) {
    setModal(true);
    setWindowTitle(title_for(header));

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    if (m_numeric) {
        m_mode_combo = new QComboBox(this);
        for (MassUpdateMode mode : mass_update_modes()) {
            // The label is what the user sees; the name travels as item data, and selected_mode
            // maps it back to the mode, so the lookup does not depend on the label's wording.
            m_mode_combo->addItem(mass_update_label(mode), mass_update_name(mode));
        }
        m_mode_combo->setCurrentIndex(0);
        form->addRow(QStringLiteral("Режим"), m_mode_combo);
    }
    m_value_edit = new QLineEdit(this);
    m_value_edit->setPlaceholderText(m_numeric ? QStringLiteral("Введите число")
                                               : QStringLiteral("Введите значение"));
    form->addRow(QStringLiteral("Значение"), m_value_edit);
    layout->addLayout(form);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_ok_button = buttons->button(QDialogButtonBox::Ok);
    m_cancel_button = buttons->button(QDialogButtonBox::Cancel);
    // OK is checked here rather than through accepted(), so a refused entry keeps the dialog open.
    m_ok_button->setAutoDefault(true);
    m_ok_button->setDefault(true);
    connect(m_ok_button, &QPushButton::clicked, this, &SetValueDialog::_on_ok);
    connect(m_cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The value is what the user came to type, whatever the column; the mode is one Tab back.
    setFocusProxy(m_value_edit);
    m_value_edit->setFocus();
}

MassUpdateMode SetValueDialog::selected_mode() const {
    // Text columns have no mode to choose, so they report Set. The fallback below gives the same
    // answer when the name does not map to a mode.
    if (m_mode_combo == nullptr) {
        return MassUpdateMode::Set;
    }
    return mass_update_mode_from_name(m_mode_combo->currentData().toString()).value_or(MassUpdateMode::Set);
}

// Closes the dialog only on success. An unset m_apply counts as acceptance, so the dialog then
// closes without running any update; a false result leaves it open for another try.
void SetValueDialog::_on_ok() {
    if (!m_numeric) {
        // Text columns take the text exactly as typed; empty text clears the column.
        if (!m_apply || m_apply(MassUpdateMode::Set, std::nullopt, m_value_edit->text())) {
            accept();
        }
        return;
    }
    const MassUpdateMode mode = selected_mode();
    // The mode is passed along with the text because reading the entry takes both. When there is
    // no number, the entry's own error is shown and m_apply is not called.
    const MassUpdateEntry entry = read_mass_update_number(m_value_edit->text(), mode);
    if (!entry.number.has_value()) {
        prompts::warning(this, set_value_title(), entry.error);
        return;
    }
    // The typed text goes along with the parsed number, so the callback receives both forms.
    if (!m_apply || m_apply(mode, entry.number, m_value_edit->text())) {
        accept();
    }
}

} // namespace taldor

#include "moc_set_value_dialog.cpp"
