/*
 * Loads units, groups, stocks, partners and open purchase documents from the service into the
 * window's table and combo boxes. Each reload fetches its list behind a busy dialog, skips entries
 * that lack what it needs, and turns a failure into a warning instead of passing it on. The
 * document list depends on the selected stock, so reloading stocks ends by rebuilding it. Combo
 * signals are blocked while lists are refilled, so listeners do not react to half-built contents.
 */
#include "purchase/reference_data.h"

#include "common/error_text.h"
#include "common/ui_prompts.h"
#include "product_table/product_table.h"
#include "purchase/purchase_doc_text.h"
#include "purchase/selection.h"
#include "purchase/service_json.h"
#include "service/api_client.h"
#include "service/blocking_call.h"

#include <QComboBox>
#include <QCompleter>
#include <QSignalBlocker>
#include <limits>
#include <stdexcept>

namespace taldor {

namespace {

constexpr int PURCHASE_DOCS_LIMIT = 50;
const QString BUSY_TITLE = QStringLiteral("Loading");
const QString NEW_DOCUMENT_TEXT = QStringLiteral("Создать новый");
const char* const PARTNER_COMPLETER_NAME = "partner_completer";

// The entries of a usable answer; an empty list for any other answer.
const nlohmann::json& entries_of(const nlohmann::json& answer) {
    // Static because a reference to it is returned. The other result points into `answer`, so
    // callers must keep the answer in a variable while they loop over the entries.
    static const nlohmann::json NONE = nlohmann::json::array();
    const nlohmann::json* result = usable_result(answer);
    return result != nullptr ? *result : NONE;
}

// The member `key` when it is a string (`*is_text` tells); empty text for any other type.
QString string_member(const nlohmann::json& entry, const char* key, bool* is_text) {
    // The flag separates an empty string, which counts as text, from a missing or non-string
    // member; both give an empty QString.
    const nlohmann::json* value = present_member(entry, key);
    *is_text = value != nullptr && value->is_string();
    return *is_text ? QString::fromStdString(value->get<std::string>()) : QString();
}

std::optional<int> unit_id_of(const nlohmann::json& entry) {
    const nlohmann::json* id = present_member(entry, "id");
    const std::optional<qint64> value = id ? json_integer(*id) : std::nullopt;
    // Checked before narrowing to int, which could otherwise turn a large ID into a different one.
    // The unit is still offered, just without an ID.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// Throws instead of skipping the entry, so one bad value ends the whole reload with a warning that
// quotes it.
qint64 required_integer(const nlohmann::json& value, const char* what) {
    if (const std::optional<qint64> integer = json_integer(value)) {
        return *integer;
    }
    throw std::runtime_error(std::string(what) + " is not an integer: " + value.dump());
}

// An index below 0 means that nothing is selected; an existing selection is left alone.
void select_first_when_none(QComboBox* combo) {
    if (combo->count() > 0 && combo->currentIndex() < 0) {
        combo->setCurrentIndex(0);
    }
}

void replace_partner_completer(QComboBox* combo, const QStringList& names) {
    // The completer is a child of the combo and is found again by its object name, so repeated
    // reloads do not pile up completers.
    if (QCompleter* previous = combo->findChild<QCompleter*>(QString::fromLatin1(PARTNER_COMPLETER_NAME))) {
        previous->deleteLater();
    }
    auto* completer = new QCompleter(names, combo);
    completer->setObjectName(QString::fromLatin1(PARTNER_COMPLETER_NAME));
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Matches the typed text anywhere in a name, not just at its start.
    completer->setFilterMode(Qt::MatchContains);
    combo->setCompleter(completer);
}

} // namespace

// Selects documents of one stock that are neither performed, blocked nor deleted. Sorting by date,
// newest first, matters together with the limit: beyond 50 documents it is the oldest that are
// left out.
nlohmann::ordered_json open_purchase_docs_filter(qint64 stock_id) {
    nlohmann::ordered_json order = nlohmann::ordered_json::object();
    order["column"] = "date";
    order["direction"] = "desc";
    nlohmann::ordered_json filter = nlohmann::ordered_json::object();
    filter["performed"] = false;
    filter["blocked"] = false;
    // An explicit array, so a single stock with ID 5 is sent as [5].
    filter["stock_ids"] = nlohmann::ordered_json::array({stock_id});
    filter["deleted"] = false;
    filter["sort_orders"] = nlohmann::ordered_json::array({order});
    filter["limit"] = PURCHASE_DOCS_LIMIT;
    return filter;
}

ReferenceData::ReferenceData(PurchaseContext context) : m_context(std::move(context)) {}

nlohmann::json ReferenceData::fetch(const char* path, const QString& message,
                                    const nlohmann::ordered_json& body) const {
    ApiClient* api = &m_context.api();
    // `path` and `body` are copied into the lambda, so it does not depend on the caller's
    // arguments. Exceptions pass through to the reload methods, each of which catches them.
    return call_api_blocking(m_context.parent, BUSY_TITLE, message,
                             [api, path = std::string(path), body] { return api->post_json(path, body); });
}

void ReferenceData::reload_units() {
    try {
        const nlohmann::json answer =
            fetch("/v1/Unit/Get", QStringLiteral("Fetching units..."), nlohmann::ordered_json::object());
        QList<UnitValue> units;
        for (const nlohmann::json& entry : entries_of(answer)) {
            bool is_text = false;
            const QString name = string_member(entry, "name", &is_text);
            if (is_text) {
                units.append(UnitValue{name, unit_id_of(entry)});
            }
        }
        const int default_unit_id = m_context.settings().default_unit_id;
        // An empty list leaves the table's present options in place; the default unit is set below
        // in either case.
        if (!units.isEmpty()) {
            m_context.table->set_unit_options(units, default_unit_id);
        }
        m_context.table->set_default_unit_id(default_unit_id);
    } catch (...) {
        prompts::warning(m_context.parent, QStringLiteral("Units Fetch Failed"),
                         error_text(std::current_exception()));
    }
}

void ReferenceData::reload_groups() {
    try {
        const nlohmann::json answer = fetch("/v1/ItemGroup/Get", QStringLiteral("Fetching groups..."),
                                            nlohmann::ordered_json::object());
        QStringList paths;
        for (const nlohmann::json& entry : entries_of(answer)) {
            const nlohmann::json* child_count = present_member(entry, "child_count");
            // Groups with a missing or zero `child_count` are not offered. A value that is not an
            // integer throws and ends the reload before the table's options are touched.
            if (child_count == nullptr || required_integer(*child_count, "child_count") == 0) {
                continue;
            }
            bool is_text = false;
            const QString path = string_member(entry, "path", &is_text);
            if (is_text) {
                paths.append(path);
            }
        }
        // With no usable path the table keeps the options it has.
        if (!paths.isEmpty()) {
            m_context.table->set_group_options(paths);
        }
    } catch (...) {
        prompts::warning(m_context.parent, QStringLiteral("Groups Fetch Failed"),
                         error_text(std::current_exception()));
    }
}

void ReferenceData::reload_stocks() {
    QComboBox* combo = m_context.stock_combo;
    {
        // The inner block ends this blocker before on_stock_changed is called below, so the stock
        // combo emits signals again by then.
        const QSignalBlocker blocker(combo);
        try {
            const nlohmann::json answer = fetch("/v1/Stock/Get", QStringLiteral("Fetching stocks..."),
                                                nlohmann::ordered_json::object());
            // Cleared only after the fetch has succeeded, so a failed one keeps the old list and
            // selection.
            combo->clear();
            for (const nlohmann::json& entry : entries_of(answer)) {
                bool is_text = false;
                const QString name = string_member(entry, "name", &is_text);
                const nlohmann::json* id = present_member(entry, "id");
                if (is_text && id != nullptr) {
                    combo->addItem(name, json_to_variant(*id));
                }
            }
            const std::optional<int> default_stock = m_context.settings().default_stock_id;
            // Without a configured stock an invalid QVariant is passed; the next line then picks
            // the first stock if none is selected.
            select_by_id(combo, default_stock ? QVariant(*default_stock) : QVariant());
            select_first_when_none(combo);
        } catch (...) {
            prompts::warning(m_context.parent, QStringLiteral("Stocks Fetch Failed"),
                             error_text(std::current_exception()));
        }
    }
    // Called directly because the blocked signals announced no change. It runs after a failed
    // fetch too, so the document list is rebuilt for whatever stock is selected.
    on_stock_changed(combo->currentIndex());
}

void ReferenceData::reload_partners() {
    QComboBox* combo = m_context.partner_combo;
    // Declared outside the try but filled only after the fetch: signals stay on while waiting,
    // then remain blocked until the method returns, including during the warning.
    std::optional<QSignalBlocker> blocker;
    try {
        const nlohmann::json answer = fetch("/v1/Partner/Get", QStringLiteral("Fetching partners..."),
                                            nlohmann::ordered_json::object());
        blocker.emplace(combo);
        combo->clear();
        QStringList names;
        for (const nlohmann::json& entry : entries_of(answer)) {
            bool is_text = false;
            const QString name = string_member(entry, "name", &is_text);
            const nlohmann::json* id = present_member(entry, "id");
            if (is_text && id != nullptr) {
                combo->addItem(name, QVariant(required_integer(*id, "Partner id")));
                names.append(name);
            }
        }
        // If no partner was usable, the previous completer stays in place.
        if (!names.isEmpty()) {
            replace_partner_completer(combo, names);
        }
        select_by_id(combo, m_context.settings().partner_id);
        select_first_when_none(combo);
    } catch (...) {
        prompts::warning(m_context.parent, QStringLiteral("Partners Fetch Failed"),
                         error_text(std::current_exception()));
    }
}

void ReferenceData::reload_purchase_docs(bool preserve_selection, const QVariant& selected_id) {
    QComboBox* combo = m_context.purchase_combo;
    QVariant wanted;
    if (preserve_selection) {
        // Read before clear() drops the current selection. A valid `selected_id` wins over it;
        // with `preserve_selection` false, `wanted` stays invalid and `selected_id` is ignored.
        wanted = selected_id.isValid() ? selected_id : id_variant(selected_purchase_doc_id(combo));
    }

    QSignalBlocker blocker(combo);
    combo->clear();
    // Added before anything can fail, so the list offers a new document even without a stock or
    // after a failed fetch.
    combo->addItem(NEW_DOCUMENT_TEXT);

    // The parameter `selected_id` hides the function of that name, hence the qualified call.
    const std::optional<qint64> stock = taldor::selected_id(m_context.stock_combo);
    // No stock, or the ID 0, means there is nothing to ask for; the list then holds only the item
    // for a new document.
    if (!stock || *stock == 0) {
        blocker.unblock();
        combo->setCurrentIndex(0);
        return;
    }
    try {
        const nlohmann::json answer = fetch("/v1/DocPurchase/Get", QStringLiteral("Fetching purchases..."),
                                            open_purchase_docs_filter(*stock));
        for (const nlohmann::json& entry : entries_of(answer)) {
            const nlohmann::json* id_value = present_member(entry, "id");
            if (id_value == nullptr) {
                continue;
            }
            const qint64 id = required_integer(*id_value, "Document id");
            combo->addItem(purchase_doc_display_text(entry, id), QVariant(id));
        }
    } catch (...) {
        prompts::warning(m_context.parent, QStringLiteral("Документы"), error_text(std::current_exception()));
    }
    // Also runs after a failure, on whatever was added by then. The blocker is still active, so
    // the combo does not signal this selection.
    select_purchase_doc_by_id(combo, wanted);
}

// The index is not used, since the stock is read from the combo. The selection is not preserved
// because the listed documents belong to a single stock.
void ReferenceData::on_stock_changed(int) {
    reload_purchase_docs(false);
}

} // namespace taldor
