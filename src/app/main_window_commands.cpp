// Commands of the main window that other subsystems carry out. The reference data, the
// selections and the item lookup are done by the purchase room; commands whose subsystem is
// not wired in yet do nothing.
#include "app/main_window.h"
#include "purchase/item_lookup.h"
#include "purchase/reference_data.h"
#include "purchase/selection.h"
#include "service/api_client.h"

#include <QComboBox>
#include <QFileInfo>

namespace taldor {

// The address and the timeout both come from [api] of `m_config`, so a changed configuration takes
// effect only when this runs again, as open_config_dialog does. Assigning the new client destroys
// the former one; a reference taken earlier dangles from then on.
void MainWindow::_create_api_client() {
    const QString api = QStringLiteral("api");
    const QString base = m_config.value_or(api, QStringLiteral("kolvex_api"), QString());
    const std::optional<QString> stored_timeout = m_config.value(api, QStringLiteral("request_timeout"));
    // A missing request_timeout is passed as an invalid QVariant, which the client can tell apart
    // from a key stored with empty text.
    const QVariant timeout = stored_timeout ? QVariant(*stored_timeout) : QVariant();
    m_api_client = std::make_unique<ApiClient>(base, timeout, m_api_timing);
}

// A snapshot drawn from values the window already holds as members, raw text of [defaults], and
// the import and printing groups built by their own methods. Ids read from the configuration stay
// text here. A missing partner or price type gives an empty string, while currency, VAT
// calculation and attached user fall back to "1".
PurchaseSettings MainWindow::_purchase_settings() const {
    const QString defaults = QStringLiteral("defaults");
    PurchaseSettings settings;
    settings.default_unit_id = m_default_unit_id_value;
    settings.default_stock_id = m_default_stock_id;
    settings.partner_id = m_config.value_or(defaults, QStringLiteral("partner_id"), QString());
    settings.price_type_id = m_config.value_or(defaults, QStringLiteral("price_type_id"), QString());
    settings.cost_price_decimals = m_cost_price_decimals;
    settings.config_path = m_config_path;
    settings.currency_id = m_config.value_or(defaults, QStringLiteral("currency_id"), QStringLiteral("1"));
    settings.vat_calculation_type =
        m_config.value_or(defaults, QStringLiteral("vat_calculation_type"), QStringLiteral("1"));
    settings.attached_user_id =
        m_config.value_or(defaults, QStringLiteral("attached_user_id"), QStringLiteral("1"));
    settings.import = _import_settings();
    // The folder of the configuration file, not the working directory: "/data/t/config.ini" gives
    // "/data/t".
    settings.base_dir = QFileInfo(m_config_path).absolutePath();
    settings.printing = _printing_settings();
    return settings;
}

// Each command builds its own context, so the widget pointers are those of the moment of the call.
// What may change while a command runs is handed over as a callback instead of a value.
PurchaseContext MainWindow::_purchase_context() {
    PurchaseContext context;
    context.parent = this;
    context.table = m_table;
    context.stock_combo = m_stock_combo;
    context.partner_combo = m_partner_combo;
    context.purchase_combo = m_purchase_combo;
    // Looks the client up at every call, because _create_api_client replaces the object. The
    // client must exist before the first call, since the pointer is dereferenced unchecked.
    context.api = [this]() -> ApiClient& { return *m_api_client; };
    // Settings are rebuilt on each call, so they follow a replaced `m_config` without a new
    // context.
    context.settings = [this] { return _purchase_settings(); };
    context.save_table = [this] { _save_table_autosave(); };
    return context;
}

// ---- Reference data and selections ----

void MainWindow::reload_units() {
    // The ReferenceData object is a temporary that lives for this one call; lasting state stays in
    // the window and its widgets.
    ReferenceData(_purchase_context()).reload_units();
}

void MainWindow::reload_groups() {
    ReferenceData(_purchase_context()).reload_groups();
}

void MainWindow::reload_stocks() {
    ReferenceData(_purchase_context()).reload_stocks();
}

void MainWindow::reload_partners() {
    ReferenceData(_purchase_context()).reload_partners();
}

void MainWindow::reload_purchase_docs(bool preserve_selection, const QVariant& selected_id) {
    ReferenceData(_purchase_context()).reload_purchase_docs(preserve_selection, selected_id);
}

void MainWindow::_on_stock_changed(int index) {
    ReferenceData(_purchase_context()).on_stock_changed(index);
}

std::optional<qint64> MainWindow::_selected_stock_id() const {
    return selected_id(m_stock_combo);
}

// Takes a QVariant so that "no stock" can be passed: open_config_dialog sends an invalid one when
// no default stock is set.
void MainWindow::_select_stock_by_id(const QVariant& stock_id) {
    select_by_id(m_stock_combo, stock_id);
}

std::optional<qint64> MainWindow::_selected_partner_id() const {
    return selected_id(m_partner_combo);
}

void MainWindow::_select_partner_by_id(const QVariant& partner_id) {
    select_by_id(m_partner_combo, partner_id);
}

std::optional<qint64> MainWindow::_selected_purchase_doc_id() const {
    return selected_purchase_doc_id(m_purchase_combo);
}

void MainWindow::_select_purchase_doc_by_id(const QVariant& document_id) {
    select_purchase_doc_by_id(m_purchase_combo, document_id);
}

// Read from the configuration on every call instead of being cached; a missing key reaches
// configured_id as empty text.
std::optional<qint64> MainWindow::_price_type_id() const {
    return configured_id(
        m_config.value_or(QStringLiteral("defaults"), QStringLiteral("price_type_id"), QString()));
}

// ---- Item lookup ----

void MainWindow::_on_barcode_entered(int row, const QString& text) {
    ItemLookup(_purchase_context()).on_barcode_entered(row, text);
}

void MainWindow::_on_code_entered(int row, const QString& text) {
    ItemLookup(_purchase_context()).on_code_entered(row, text);
}

std::optional<nlohmann::json> MainWindow::_search_item_info(const QString& value, bool by_code) {
    return ItemLookup(_purchase_context()).search_item_info(value, by_code);
}

} // namespace taldor
