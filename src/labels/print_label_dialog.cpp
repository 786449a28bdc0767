/*
 * Lays out the label printing dialog around the search field, template list, old price and info
 * panel supplied by ItemSearchDialog, adding a copy count and a button row. The search fills the
 * base class's fetched record; OK is refused while that record is empty. After acceptance the
 * caller reads record, template kind, old price and copies together through result_values().
 */
#include "labels/print_label_dialog.h"

#include "common/ui_prompts.h"
#include "labels/label_file.h"
#include "labels/no_scroll_spin_box.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace taldor {

namespace {
constexpr int INFO_PANEL_MIN_WIDTH = 320;
} // namespace

PrintLabelDialog::PrintLabelDialog(int price_decimals, ItemSearchServices services, QWidget* parent)
    : ItemSearchDialog(price_decimals, std::move(services), StockRounding::NearestEven, parent) {
    setWindowTitle(QStringLiteral("Печать этикетки (поиск)"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_method_box());

    m_copies = new QSpinBox(this);
    // Shares its upper limit with the label writers' cap, so a count chosen here is never cut down
    // by it.
    m_copies->setRange(1, MAX_LABEL_COPIES);
    m_copies->setValue(1);
    search_edit()->setPlaceholderText(QStringLiteral("Введите значение и нажмите Найти"));
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Поиск"), search_edit());
    form->addRow(QStringLiteral("Шаблон"), template_combo());
    form->addRow(old_price_label(), old_price_box());
    form->addRow(QStringLiteral("Копий"), m_copies);

    info_panel()->setMinimumWidth(INFO_PANEL_MIN_WIDTH);
    info_panel()->setPlaceholderText(QStringLiteral("Информация о товаре появится после поиска"));
    auto* middle = new QHBoxLayout();
    middle->addLayout(form);
    // The stretch factor gives the info panel the extra width when the dialog grows, while the
    // form keeps its size.
    middle->addWidget(info_panel(), 1);
    layout->addLayout(middle);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_find = buttons->addButton(QStringLiteral("Найти"), QDialogButtonBox::ActionRole);
    // Push buttons in a QDialog are auto-default, so Find would become the default button whenever
    // it had focus. Switching that off leaves the role with OK.
    m_find->setAutoDefault(false);
    m_ok->setDefault(true);
    // OK goes through the accept() override, whose check for a fetched item would otherwise be
    // skipped.
    connect(buttons, &QDialogButtonBox::accepted, this, &PrintLabelDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_find, &QPushButton::clicked, this, &PrintLabelDialog::search);
    layout->addWidget(buttons);

    start_template_memory();
    search_edit()->setFocus();
}

PrintLabelDialog::ResultValues PrintLabelDialog::result_values() const {
    // Reads the widgets at the moment of the call, so call it while the dialog still exists. The
    // order must follow the fields of ResultValues, as this is aggregate initialization.
    return {fetched(), template_kind(), old_price(), m_copies->value()};
}

void PrintLabelDialog::accept() {
    // Returning without calling the base leaves the dialog open, so the user can search and press
    // OK again.
    if (fetched().empty()) {
        prompts::information(this, QStringLiteral("Печать"), QStringLiteral("Сначала выполните поиск."));
        return;
    }
    ItemSearchDialog::accept();
}

void PrintLabelDialog::on_empty_search() {
    prompts::information(this, QStringLiteral("Поиск"), QStringLiteral("Введите значение."));
}

void PrintLabelDialog::on_not_found() {
    prompts::information(this, QStringLiteral("Поиск"), QStringLiteral("Ничего не найдено."));
}

} // namespace taldor

#include "moc_print_label_dialog.cpp"
