// The price change of one item and the label printed for any item found in the service: the
// dialogs live in the labels room, the requests in the purchase room.
#include "app/main_window.h"
#include "app/printing_preferences.h"
#include "common/error_text.h"
#include "common/ui_prompts.h"
#include "labels/print_label_dialog.h"
#include "labels/set_price_dialog.h"
#include "purchase/price_change.h"
#include "purchase/price_log.h"

namespace taldor {

namespace {

// The item search and price history of the dialogs, with the template kind remembered under
// `key` of [printing].
ItemSearchServices dialog_services(const PurchaseContext& context, ConfigDict& config,
                                   const QString& config_path, const QString& key,
                                   const QString& default_kind) {
    // Starts from the search services of the purchase context, then sets the two callbacks that
    // concern the remembered template kind.
    ItemSearchServices services = item_search_services(context);
    // `config` is captured by reference, so it must outlive the returned services. Both callers
    // pass the window's own `m_config` to a dialog that is a local variable. The key and the
    // default are copied, since the callers pass temporaries.
    services.stored_template_kind = [&config, key, default_kind] {
        return get_printing_pref(config, key, default_kind);
    };
    // Writes through set_printing_pref, so the choice reaches both the configuration in memory and
    // the file at `config_path`.
    services.store_template_kind = [&config, config_path, key](const QString& kind) {
        set_printing_pref(config, config_path, key, kind);
    };
    return services;
}

} // namespace

// The dialog only collects values; the price change starts after it is accepted, and a cancelled
// dialog changes no price. The remembered template kind has its own key and starts as "price",
// apart from the "item" default of the print dialog.
void MainWindow::_open_set_price_dialog() {
    SetPriceDialog dialog(m_cost_price_decimals,
                          dialog_services(_purchase_context(), m_config, m_config_path,
                                          QStringLiteral("last_setprice_template_kind"),
                                          QStringLiteral("price")),
                          this);
    if (prompts::exec_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    const SetPriceDialog::Values values = dialog.values();
    try {
        _handle_set_price_flow(values.by_code, values.search, values.new_price, values.old_price,
                               values.fetched, values.template_kind);
    } catch (...) {
        // Whatever the flow throws, label file errors included, ends as a message box here instead
        // of leaving a Qt slot.
        prompts::critical(this, QStringLiteral("Установка цен"), error_text(std::current_exception()));
    }
}

// Uses the same search services as the price dialog but goes straight to the label, with the old
// price and the number of copies taken from the dialog.
void MainWindow::_open_print_by_search_dialog() {
    PrintLabelDialog dialog(m_cost_price_decimals,
                            dialog_services(_purchase_context(), m_config, m_config_path,
                                            QStringLiteral("last_search_template_kind"),
                                            QStringLiteral("item")),
                            this);
    if (prompts::exec_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    const PrintLabelDialog::ResultValues values = dialog.result_values();
    try {
        _print_label_for_fetched(values.fetched, values.template_kind, values.old_price, values.copies);
    } catch (...) {
        prompts::critical(this, QStringLiteral("Печать"), error_text(std::current_exception()));
    }
}

std::vector<nlohmann::json> MainWindow::_fetch_item_price_log(qint64 item_id, qint64 price_type_id) {
    return fetch_price_log_blocking(_purchase_context(), item_id, price_type_id);
}

PriceLogValues MainWindow::_resolve_price_log_values(const std::vector<nlohmann::json>& entries) {
    return resolve_price_log_values(entries);
}

void MainWindow::_handle_set_price_flow(bool by_code, const QString& search, double new_price,
                                        double old_price, const nlohmann::json& fetched,
                                        const QString& template_kind) {
    // The initialiser is positional and must follow the member order of Values. The new and the
    // old price are both doubles, so swapping them would still compile.
    const SetPriceDialog::Values values{by_code, search, new_price, old_price, fetched, template_kind};
    handle_set_price_flow(
        _purchase_context(), values,
        [this](const nlohmann::json& label, const QString& kind, double label_old_price, int copies) {
            // Label data, kind, old price and copies are the arguments the flow supplies, not
            // those of the enclosing method.
            _print_label_for_fetched(label, kind, label_old_price, copies);
        });
}

} // namespace taldor
