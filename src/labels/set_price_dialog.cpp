/*
 * Lays out the price-setting dialog on top of ItemSearchDialog, which supplies the search, the
 * info panel, the template list and the old price. A found item puts its price into the new price
 * box as a starting point for editing. Return leads from the old price to the new one and from
 * there accepts the dialog. The caller then collects the search terms, both prices, the fetched
 * record and the template kind through values().
 */
#include "labels/set_price_dialog.h"

#include "common/ui_prompts.h"
#include "labels/no_scroll_spin_box.h"
#include "labels/price_format.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace taldor {

namespace {
constexpr int INFO_PANEL_HEIGHT = 180;
// Wide enough for a long item name in the panel without wrapping.
constexpr int MIN_DIALOG_WIDTH = 420;
} // namespace

SetPriceDialog::SetPriceDialog(int price_decimals, ItemSearchServices services, QWidget* parent)
    : ItemSearchDialog(price_decimals, std::move(services), StockRounding::DropFraction, parent) {
    setWindowTitle(QStringLiteral("Установка цены на товар"));
    setMinimumWidth(MIN_DIALOG_WIDTH);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_method_box());

    auto* search_form = new QFormLayout();
    search_edit()->setPlaceholderText(QStringLiteral("Введите код или штрихкод"));
    search_form->addRow(QStringLiteral("Значение"), search_edit());
    layout->addLayout(search_form);

    // A fixed height keeps the price fields below from moving when the panel's text changes
    // length.
    info_panel()->setFixedHeight(INFO_PANEL_HEIGHT);
    layout->addWidget(info_panel());

    m_new_price = new_price_box();
    auto* price_form = new QFormLayout();
    price_form->addRow(QStringLiteral("Шаблон"), template_combo());
    price_form->addRow(old_price_label(), old_price_box());
    price_form->addRow(QStringLiteral("Новая цена"), m_new_price);
    layout->addLayout(price_form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    watch_return(old_price_box());
    // on_return_pressed() recognizes the box by its pointer, so `m_new_price` has to be assigned
    // before this point.
    watch_return(m_new_price);
    start_template_memory();
    search_edit()->setFocus();
}

SetPriceDialog::Values SetPriceDialog::values() const {
    Values values;
    values.by_code = search_by_code();
    values.search = search_edit()->text().trimmed();
    // Rounded to the configured precision with negatives clamped, so a typed -3 is returned as 0.
    values.new_price = round_price_value(m_new_price->value(), price_decimals(), true);
    values.old_price = old_price();
    values.fetched = fetched();
    values.template_kind = template_kind();
    return values;
}

bool SetPriceDialog::on_return_pressed(QObject* watched) {
    if (watched == old_price_box()) {
        m_new_price->setFocus();
        // Selecting the text lets the next typed digits replace the price that the search filled
        // in.
        m_new_price->selectAll();
        return true;
    }
    if (watched == m_new_price) {
        // Text still being typed may not have reached the box's value yet; without this step,
        // accepting could hand over the previous price.
        m_new_price->interpretText();
        accept();
        return true;
    }
    // Other watched widgets, such as the search field, keep the handling of the base class.
    return ItemSearchDialog::on_return_pressed(watched);
}

void SetPriceDialog::on_empty_search() {
    prompts::warning(this, QStringLiteral("Поиск"), QStringLiteral("Введите значение для поиска"));
}

void SetPriceDialog::on_not_found() {
    // Reported in the panel rather than in a message box, so the user can correct the search text
    // at once with the focus back in the field.
    info_panel()->setPlainText(QStringLiteral("Товар не найден"));
    focus_search_field();
}

void SetPriceDialog::on_found(const FoundItem& found) {
    // Replaces whatever was typed as the new price, so each successful search starts again from
    // the found item's price.
    m_new_price->setValue(found.price);
}

} // namespace taldor

#include "moc_set_price_dialog.cpp"
