/*
 * Supplies the set-price and print dialogs with their search and price history, and carries out
 * the price change once a dialog has been accepted. The flow checks the item first, then creates a
 * document, adds the operation to it and performs it, each step using the document ID from the
 * first. Only after that is a label offered, with the same rounded prices the operation got.
 * Errors up to the operation leave the flow as exceptions, while a perform warning and a label
 * error are shown here.
 */
#include "purchase/price_change.h"

#include "common/error_text.h"
#include "common/ui_prompts.h"
#include "labels/json_fields.h"
#include "labels/price_format.h"
#include "purchase/item_lookup.h"
#include "purchase/price_log.h"
#include "purchase/selection.h"
#include "purchase/set_price_document.h"
#include "service/api_client.h"
#include "service/blocking_call.h"

namespace taldor {

namespace {

const QString SET_PRICE_TITLE = QStringLiteral("Установка цены");
constexpr int MAX_LABEL_COPIES = 10000;

// A price history that could not be read; what() is the request's own error, which the
// dialogs log after their own words.
class PriceLogCause : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Gives the item's ID or throws: a missing ID, one that `whole_id` does not accept and 0 all count
// as unknown. The flow calls it ahead of its service calls, so an unknown item creates no
// document.
qint64 item_id_of(const nlohmann::json& fetched) {
    const nlohmann::json& item = label_fields::record_member(fetched, "item");
    const auto id = item.find("id");
    if (id != item.end()) {
        const std::optional<qint64> whole = label_fields::whole_id(*id);
        if (whole && *whole != 0) {
            return *whole;
        }
    }
    throw SetPriceError(QStringLiteral("Не удалось определить ID товара.").toStdString());
}

// Reduces the template kind to exactly "item" or "price": "ITEM" gives "item", and anything else,
// the empty text included, gives "price". `offer_label` relies on this when it compares the kind.
QString normalised_kind(const QString& kind) {
    const QString lower = kind.toLower();
    return lower == u"item" ? lower : QStringLiteral("price");
}

// The label offer after the price change: the question, the copies and the file.
void offer_label(const PurchaseContext& context, const nlohmann::json& fetched, const QString& kind,
                 double new_price, double old_price, const FetchedLabelWriter& write_label) {
    const QString question = kind == u"price" ? QStringLiteral("Печать этикетки для изменения цены?")
                                              : QStringLiteral("Печать этикетки?");
    if (prompts::question(context.parent, QStringLiteral("Печать этикеток"), question) != QMessageBox::Yes) {
        return;
    }
    const std::optional<int> copies =
        prompts::input_int(context.parent, QStringLiteral("Печать"), QStringLiteral("Количество копий:"), 1,
                           1, MAX_LABEL_COPIES);
    // Cancelling the number of copies, like answering no above, skips only the label; the price
    // change stands.
    if (!copies) {
        return;
    }
    // The label works on a copy of the entry: `item` is set even if the entry has none (null
    // then), and `price` is the new price and not the one fetched before the change.
    nlohmann::json label = fetched;
    const auto item = fetched.find("item");
    label["item"] = item != fetched.end() ? *item : nlohmann::json();
    label["price"] = new_price;
    // The service calls are over by now, so a writer's error gets its own box here; letting it out
    // would make the caller report the price change itself as failed.
    try {
        write_label(label, kind, old_price, *copies);
    } catch (...) {
        prompts::critical(context.parent, QStringLiteral("Печать"), error_text(std::current_exception()));
    }
}

} // namespace

qint64 price_type_or_default(const PurchaseSettings& settings) {
    const std::optional<qint64> configured = configured_id(settings.price_type_id);
    return configured && *configured != 0 ? *configured : 1;
}

std::vector<nlohmann::json> fetch_price_log_blocking(const PurchaseContext& context, qint64 item_id,
                                                     qint64 price_type) {
    // The client is looked up before the call starts, and the lambda takes only this pointer and
    // plain numbers, because the context belongs to the GUI thread.
    ApiClient* api = &context.api();
    return call_api_blocking(
        context.parent, QStringLiteral("История цен"), QStringLiteral("Получение истории цен..."),
        [api, item_id, price_type] { return fetch_item_price_log(*api, item_id, price_type); });
}

// Both callbacks hold their own copy of the context, so they may outlive the reference passed in,
// but not the widgets the context points to. Settings are read at each history request, so a
// changed price type applies from the next one.
ItemSearchServices item_search_services(const PurchaseContext& context) {
    ItemSearchServices services;
    services.search_item_info = [context](const QString& value, bool by_code) {
        return ItemLookup(context).search_item_info(value, by_code);
    };
    services.price_log_values = [context](qint64 item_id) {
        try {
            const qint64 price_type = price_type_or_default(context.settings());
            return resolve_price_log_values(fetch_price_log_blocking(context, item_id, price_type));
        } catch (const PriceLogError& error) {
            // Passes on the bare cause, since the text of PriceLogError already has leading words
            // and the dialogs put their own in front.
            throw PriceLogCause(error.cause().toStdString());
        }
    };
    return services;
}

void handle_set_price_flow(const PurchaseContext& context, const SetPriceDialog::Values& values,
                           const FetchedLabelWriter& write_label) {
    const nlohmann::json& fetched = values.fetched;
    if (!fetched.is_object() || fetched.empty()) {
        throw SetPriceError(QStringLiteral("Нет данных товара. Сначала выполните поиск.").toStdString());
    }
    const qint64 item_id = item_id_of(fetched);
    // One copy of the settings serves the whole flow, so the rounding and the price type stay the
    // same even if the configuration changes while a dialog is open.
    const PurchaseSettings settings = context.settings();
    const int decimals = settings.cost_price_decimals;
    // Both prices are rounded once, to the same number of decimals, before use; the operation and
    // the label therefore show equal figures.
    const double old_price = round_price_value(values.old_price, decimals, true);
    const double new_price = round_price_value(values.new_price, decimals, true);
    const qint64 price_type = price_type_or_default(settings);
    const QString kind = normalised_kind(values.template_kind);

    ApiClient* api = &context.api();
    // The order is fixed: the operation needs this document's ID, and performing comes after the
    // operation is in. A throw from creating or adding ends the flow before the label is offered.
    const qint64 document_id =
        call_api_blocking(context.parent, SET_PRICE_TITLE, QStringLiteral("Создание документа..."),
                          [api, price_type] { return create_set_price_document(*api, price_type); });
    call_api_blocking(context.parent, SET_PRICE_TITLE, QStringLiteral("Добавление операции..."),
                      [api, document_id, item_id, old_price, new_price] {
                          add_set_price_operation(*api, document_id, item_id, old_price, new_price);
                      });
    const QString perform_warning =
        call_api_blocking(context.parent, SET_PRICE_TITLE, QStringLiteral("Проведение документа..."),
                          [api, document_id] { return perform_set_price_document(*api, document_id); });
    // A non-empty text means the perform step had something to report; it is shown and the flow
    // still goes on to the label.
    if (!perform_warning.isEmpty()) {
        prompts::warning(context.parent, SET_PRICE_TITLE, perform_warning);
    }
    offer_label(context, fetched, kind, new_price, old_price, write_label);
}

} // namespace taldor
