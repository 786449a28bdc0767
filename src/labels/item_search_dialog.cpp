/*
 * Runs an item search from a text field and shows the result, leaving the layout and the reactions
 * to derived dialogs. An event filter turns Enter into a call of search, which asks the injected
 * services for the entry and its price history, keeps the entry, fills the panel and the old-price
 * box and then calls the on_found hook. The constructor only creates the widgets; a derived dialog
 * lays them out and then calls start_template_memory.
 */
#include "labels/item_search_dialog.h"

#include "common/error_text.h"
#include "common/logging.h"
#include "common/ui_prompts.h"
#include "labels/no_scroll_spin_box.h"
#include "labels/price_format.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopedValueRollback>

namespace taldor {

namespace {

constexpr double MAX_PRICE = 1000000000.0;
// These strings are both the data of the list entries and the values handed to the store, so
// changing one makes a kind stored earlier unknown.
const QString KIND_ITEM = QStringLiteral("item");
const QString KIND_PRICE = QStringLiteral("price");

bool is_return_key(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    // Qt reports the main key as Return and the one on the keypad as Enter.
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

ItemSearchDialog::ItemSearchDialog(int price_decimals, ItemSearchServices services,
                                   StockRounding stock_rounding, QWidget* parent)
    : QDialog(parent), m_price_decimals(std::clamp(price_decimals, 0, 4)), m_services(std::move(services)),
      m_stock_rounding(stock_rounding) {
    setModal(true);
    m_by_barcode = new QRadioButton(QStringLiteral("По штрихкоду"), this);
    m_by_code = new QRadioButton(QStringLiteral("По коду"), this);
    m_by_barcode->setChecked(true);
    m_search_edit = new QLineEdit(this);
    m_search_edit->installEventFilter(this);
    m_info = new QPlainTextEdit(this);
    m_info->setReadOnly(true);
    m_template_combo = new QComboBox(this);
    m_template_combo->addItem(QStringLiteral("Ценник"), KIND_ITEM);
    m_template_combo->addItem(QStringLiteral("Изменение цены"), KIND_PRICE);
    m_old_price_label = new QLabel(QStringLiteral("Старая цена"), this);
    m_old_price = new_price_box();
}

QGroupBox* ItemSearchDialog::search_method_box() {
    auto* box = new QGroupBox(QStringLiteral("Способ поиска"), this);
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(m_by_barcode);
    layout->addWidget(m_by_code);
    return box;
}

NoScrollSpinBox* ItemSearchDialog::new_price_box() {
    auto* box = new NoScrollSpinBox(this);
    box->setRange(0.0, MAX_PRICE);
    box->setDecimals(m_price_decimals);
    box->setSingleStep(price_single_step(m_price_decimals));
    box->setAlignment(Qt::AlignRight);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return box;
}

// The selection is made before the signal is connected, so the first update comes from the direct
// call and happens once. A second call of this method would connect the signal twice.
void ItemSearchDialog::start_template_memory() {
    const QString stored = m_services.stored_template_kind ? m_services.stored_template_kind() : QString();
    const int index = m_template_combo->findData(stored);
    // findData gives -1 for an unknown kind, which selects the first entry.
    m_template_combo->setCurrentIndex(index >= 0 ? index : 0);
    show_template_kind();
    connect(m_template_combo, &QComboBox::currentIndexChanged, this, [this] { show_template_kind(); });
}

void ItemSearchDialog::show_template_kind() {
    const QString kind = template_kind();
    const bool price_kind = kind == KIND_PRICE;
    m_old_price_label->setVisible(price_kind);
    m_old_price->setVisible(price_kind);
    // Also runs at the start, so an unknown stored kind is replaced by the one shown.
    if (m_services.store_template_kind) {
        m_services.store_template_kind(kind);
    }
}

QString ItemSearchDialog::template_kind() const {
    return m_template_combo->currentData().toString() == KIND_PRICE ? KIND_PRICE : KIND_ITEM;
}

bool ItemSearchDialog::search_by_code() const {
    return m_by_code->isChecked();
}

double ItemSearchDialog::old_price() const {
    return round_price_value(m_old_price->value(), m_price_decimals, true);
}

void ItemSearchDialog::watch_return(QWidget* widget) {
    widget->installEventFilter(this);
}

// Returning true consumes the key press, so it does not reach QDialog, where Enter would press the
// default button. Other events, and Enter in a widget the hook does not handle, take the normal
// path.
bool ItemSearchDialog::eventFilter(QObject* watched, QEvent* event) {
    if (is_return_key(event) && on_return_pressed(watched)) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// An override that handles further boxes should call this version for the rest, or Enter in the
// search field no longer searches.
bool ItemSearchDialog::on_return_pressed(QObject* watched) {
    if (watched != m_search_edit) {
        return false;
    }
    search();
    return true;
}

void ItemSearchDialog::search() {
    if (m_search_running) {
        return;
    }
    // Resets the flag on every way out, exceptions included. It is still set while the hooks and
    // the warning run, so a search started from within them returns at once.
    const QScopedValueRollback running(m_search_running, true);
    const QString value = m_search_edit->text().trimmed();
    // Here, as after an error or an unknown item, m_fetched keeps the entry of the previous
    // successful search.
    if (value.isEmpty()) {
        on_empty_search();
        return;
    }
    std::optional<nlohmann::json> fetched;
    try {
        fetched = m_services.search_item_info(value, search_by_code());
    } catch (...) {
        prompts::warning(this, QStringLiteral("Поиск"), error_text(std::current_exception()));
        return;
    }
    if (!fetched) {
        on_not_found();
        return;
    }
    // Stored before the hook runs, so on_found can already use fetched().
    m_fetched = *fetched;
    FoundItem found = describe_found_item(m_fetched, m_price_decimals, m_stock_rounding);
    if (const std::optional<qint64> item_id = found_item_id(m_fetched)) {
        try {
            // The history is fetched before any price is changed. If that throws, the failure is
            // only logged and the item is shown with the prices of its entry.
            apply_price_log_values(found, m_services.price_log_values(*item_id), m_price_decimals);
        } catch (...) {
            log().warning(QStringLiteral("Не удалось получить историю цен: %1")
                              .arg(error_text(std::current_exception())));
        }
    }
    show_found(found);
}

void ItemSearchDialog::show_found(const FoundItem& found) {
    // The box limits the value to its range, while the panel below prints the price as found.
    m_old_price->setValue(found.old_price);
    m_info->setPlainText(found_item_lines(found, m_price_decimals).join(QLatin1Char('\n')));
    on_found(found);
    // Comes after the hook, so the search field ends up with the focus even if on_found moved it.
    focus_search_field();
}

void ItemSearchDialog::on_found(const FoundItem&) {}

void ItemSearchDialog::focus_search_field() {
    m_search_edit->setFocus();
    // With the old text selected, the next scan or typed text replaces it instead of being
    // appended.
    m_search_edit->selectAll();
}

} // namespace taldor

#include "moc_item_search_dialog.cpp"
