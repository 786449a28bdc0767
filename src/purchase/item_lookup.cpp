/*
 * Looks up an item at the service by barcode or code and writes what it finds into a table row.
 * Both entry handlers run the same lookup, with a LookupKind for the texts and the few
 * differences: it checks stock and price type, posts the request behind a busy dialog, and hands
 * the first result entry to fill_row. Whatever the outcome, return_to_grid then gives the keyboard
 * back to the table. search_item_info is a separate path that finds an ID first and fetches the
 * details by that ID, without touching the table.
 */
#include "purchase/item_lookup.h"

#include "common/error_text.h"
#include "common/logging.h"
#include "common/ui_prompts.h"
#include "labels/price_format.h"
#include "product_table/product_table.h"
#include "purchase/selection.h"
#include "purchase/service_json.h"
#include "service/api_client.h"
#include "service/blocking_call.h"

namespace taldor {

namespace {

// What differs between the lookup by barcode and the lookup by code.
struct LookupKind {
    // Besides the texts, this flag decides which column gets the searched text, what a missing
    // cost means and whether barcode and price are filled.
    bool by_code;
    QString no_stock_text;
    QString busy_message; // %1: the searched text
    QString failed_log;
    QString not_found_text; // %1: the searched text
    QString unexpected_log; // followed by the entry
    QString unexpected_text;
    QString populate_log; // followed by the entry
};

const QString SEARCH_TITLE = QStringLiteral("Поиск товара");

nlohmann::json post_blocking(const PurchaseContext& context, const QString& title, const QString& message,
                             const char* path, nlohmann::ordered_json body) {
    // The task takes the client by pointer and its own copies of path and body, so it does not
    // depend on the caller's local variables.
    ApiClient* api = &context.api();
    return call_api_blocking(
        context.parent, title, message,
        [api, path = std::string(path), body = std::move(body)] { return api->post_json(path, body); });
}

const LookupKind& barcode_kind() {
    // Built on the first call. The values follow the member order of LookupKind, and as all but
    // the flag are QString, a swapped pair would compile and show the wrong text.
    static const LookupKind kind{
        false,
        QStringLiteral("Пожалуйста, выберите склад перед сканированием штрихкода."),
        QStringLiteral("Поиск по штрихкоду %1..."),
        QStringLiteral("Barcode lookup failed with fatal error"),
        QStringLiteral("Товар не найден по штрихкоду %1."),
        QStringLiteral("Barcode lookup returned unexpected entry type: "),
        QStringLiteral("Сервер вернул неожиданный ответ при поиске по штрихкоду."),
        QStringLiteral("Failed to populate table from barcode lookup: "),
    };
    return kind;
}

const LookupKind& code_kind() {
    static const LookupKind kind{
        true,
        QStringLiteral("Пожалуйста, выберите склад перед вводом кода."),
        QStringLiteral("Поиск по коду %1..."),
        QStringLiteral("Code lookup failed with fatal error"),
        QStringLiteral("Товар не найден по коду %1."),
        QStringLiteral("Code lookup returned unexpected entry type: "),
        QStringLiteral("Сервер вернул неожиданный ответ при поиске по коду."),
        QStringLiteral("Failed to populate table from code lookup: "),
    };
    return kind;
}

// Writes the entry into the row; false when that failed (the user has been told).
bool fill_row(const PurchaseContext& context, int row, const QString& text, const nlohmann::json& entry,
              const LookupKind& kind) {
    ProductTable* table = context.table;
    try {
        // Cost and description are worked out before the first cell is written, so a value that
        // fails to convert here leaves the row as it was.
        const int decimals = context.settings().cost_price_decimals;
        const nlohmann::json* item_value = present_member(entry, "item");
        const nlohmann::json item =
            (item_value != nullptr && item_value->is_object()) ? *item_value : nlohmann::json::object();
        QString description = member_text(item, "description");
        if (description.isEmpty()) {
            description = member_text(item, "fullname");
        }
        const nlohmann::json* last_cost = present_member(entry, "last_purchase_cost");
        QString last_cost_text;
        // A missing cost is treated as 0 in a lookup by code, but as an empty text in a lookup by
        // barcode.
        if (last_cost != nullptr || kind.by_code) {
            const nlohmann::json cost = last_cost != nullptr ? *last_cost : nlohmann::json(0);
            last_cost_text = format_price_value(round_price_value(cost, decimals), decimals);
        }

        table->set_text(row, kind.by_code ? COL_CODE : COL_BARCODE, text);
        table->set_text(row, COL_NAME, member_text(item, "name"));
        table->set_text(row, COL_DESCRIPTION, description);
        table->set_text(row, COL_ARTICUL, member_text(item, "articul"));
        table->set_last_purchase_cost(row, last_cost_text);
        if (const nlohmann::json* id = present_member(item, "id")) {
            table->set_text(row, COL_ID, json_text(*id));
        }
        if (!kind.by_code) {
            return true;
        }
        // A barcode already in the row is kept; the item's own fills only a blank cell.
        if (table->get_text(row, COL_BARCODE).trimmed().isEmpty()) {
            const QString barcode = primary_barcode(item);
            if (!barcode.isEmpty()) {
                table->set_text(row, COL_BARCODE, barcode);
            }
        }
        const nlohmann::json* price = present_member(entry, "price");
        // A missing price or one that does not read as a number leaves the cell unchanged.
        if (const std::optional<double> value = price ? json_number(*price) : std::nullopt) {
            table->set_number(row, COL_PRICE, *value);
        }
        return true;
    } catch (...) {
        // Any failure ends here as a log entry and a message; false then keeps the cursor on this
        // row.
        const std::exception_ptr error = std::current_exception();
        log().exception(kind.populate_log + json_repr(entry), error);
        prompts::critical(context.parent, SEARCH_TITLE,
                          QStringLiteral("Ошибка обработки ответа сервера: %1.").arg(error_text(error)));
        return false;
    }
}

// Looks the text up and fills the row; true when the item was found and written.
bool lookup(const PurchaseContext& context, int row, const QString& text, const LookupKind& kind) {
    const std::optional<qint64> stock = selected_id(context.stock_combo);
    if (!stock || *stock == 0) {
        prompts::warning(context.parent, QStringLiteral("Склад обязателен"), kind.no_stock_text);
        return false;
    }
    const PurchaseSettings settings = context.settings();
    const std::optional<qint64> price_type = configured_id(settings.price_type_id);
    if (!price_type || *price_type == 0) {
        prompts::warning(context.parent, QStringLiteral("Настройки"),
                         QStringLiteral("Укажите defaults.price_type_id в %1.").arg(settings.config_path));
        return false;
    }

    nlohmann::json answer;
    try {
        answer = post_blocking(context, SEARCH_TITLE, kind.busy_message.arg(text), "/v1/Item/GetExt",
                               item_search_body(*price_type, *stock, text));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        log().exception(kind.failed_log, error);
        prompts::critical(context.parent, SEARCH_TITLE,
                          QStringLiteral("Не удалось выполнить поиск: %1").arg(error_text(error)));
        return false;
    }

    const nlohmann::json* result = usable_result(answer);
    // The empty check must come before front(), which is undefined on an empty sequence. An item
    // not found is told to the user but not logged.
    if (result == nullptr || result->empty()) {
        prompts::information(context.parent, SEARCH_TITLE, kind.not_found_text.arg(text));
        return false;
    }
    const nlohmann::json& entry = result->front();
    if (!entry.is_object()) {
        log().warning(kind.unexpected_log + json_repr(entry));
        prompts::warning(context.parent, SEARCH_TITLE, kind.unexpected_text);
        return false;
    }
    return fill_row(context, row, text, entry, kind);
}

// The busy dialog and any box of the lookup took the keyboard from the grid and closed its
// editor; a scanner's next digits must not land anywhere but in the cell meant for them. So
// the grid gets the keyboard back, and a found item moves on to the next row's barcode cell,
// whose editor opens for the next scan; otherwise the looked-up row stays current. No row is
// added here: a new row is the user's "Добавить строку".
void return_to_grid(ProductTable* table, int row, int column, bool found) {
    // Comes before the range check, so the keyboard returns even when the row no longer exists.
    table->setFocus(Qt::OtherFocusReason);
    if (row < 0 || row >= table->rowCount()) {
        return;
    }
    // In a table of 5 rows, counted from 0, a hit in row 3 moves on to row 4, and a hit in row 4
    // stays there.
    const bool next_row_exists = row + 1 < table->rowCount();
    const QModelIndex target = found && next_row_exists ? table->model()->index(row + 1, COL_BARCODE)
                                                        : table->model()->index(row, column);
    table->setCurrentIndex(target);
}

} // namespace

ItemLookup::ItemLookup(PurchaseContext context) : m_context(std::move(context)) {}

nlohmann::ordered_json item_search_body(qint64 price_type_id, qint64 stock_id, const QString& text) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["price_type_id"] = price_type_id;
    body["stock_id"] = stock_id;
    body["search"] = text.toStdString();
    body["limit"] = 1;
    return body;
}

QString primary_barcode(const nlohmann::json& item) {
    // A `barcodes` sequence takes precedence: when it is empty the result is empty too, and
    // `barcode` is not looked at.
    if (const nlohmann::json* barcodes = present_member(item, "barcodes"); barcodes && barcodes->is_array()) {
        return barcodes->empty() ? QString() : json_text(barcodes->front());
    }
    return member_text(item, "barcode");
}

void ItemLookup::on_barcode_entered(int row, const QString& barcode) {
    const bool found = lookup(m_context, row, barcode, barcode_kind());
    return_to_grid(m_context.table, row, COL_BARCODE, found);
}

void ItemLookup::on_code_entered(int row, const QString& code_value) {
    const bool found = lookup(m_context, row, code_value, code_kind());
    return_to_grid(m_context.table, row, COL_CODE, found);
}

// Takes two requests: the search gives IDs, and the details come from a second request for the
// first ID. nullopt stands for an item not found or an unusable answer; an error of either request
// is not caught here and goes to the caller.
std::optional<nlohmann::json> ItemLookup::search_item_info(const QString& value, bool by_code) {
    nlohmann::ordered_json search = nlohmann::ordered_json::object();
    search[by_code ? "code" : "barcode"] = value.toStdString();
    const nlohmann::json found = post_blocking(m_context, SEARCH_TITLE, QStringLiteral("Поиск ID товара..."),
                                               "/v1/Item/Search", std::move(search));
    const nlohmann::json* ids = usable_result(found);
    // An empty list, a first ID that is no integer and an ID of 0 all end as not found.
    const std::optional<qint64> item_id = (ids && !ids->empty()) ? json_integer(ids->front()) : std::nullopt;
    if (!item_id || *item_id == 0) {
        return std::nullopt;
    }

    const PurchaseSettings settings = m_context.settings();
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    details["ids"] = nlohmann::ordered_json::array({*item_id});
    // Falls back to 1 when none is configured, whereas lookup refuses to run without a price type.
    details["price_type_id"] = configured_id(settings.price_type_id).value_or(1);
    // The stock comes from the settings and not from the combo box that lookup uses.
    details["stock_id"] = settings.default_stock_id.value_or(1);
    const nlohmann::json answer =
        post_blocking(m_context, QStringLiteral("Детали товара"),
                      QStringLiteral("Получение данных товара..."), "/v1/Item/GetExt", std::move(details));
    const nlohmann::json* entries = usable_result(answer);
    if (entries == nullptr || entries->empty() || !entries->front().is_object()) {
        return std::nullopt;
    }
    // Copies the entry out, since `answer` ends with this method.
    return entries->front();
}

} // namespace taldor
