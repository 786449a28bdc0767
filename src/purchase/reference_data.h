#pragma once

#include "purchase/purchase_context.h"

#include <QVariant>
#include <nlohmann/json.hpp>

namespace taldor {

// The service's reference lists in the main window: units and groups for the product table's
// editors, stocks, partners and the open purchase documents of the selected stock for the top
// bar's selectors. Each reload fetches its list behind a busy dialog ("Loading") and reports a
// failure in a warning box of its own, leaving what it could not replace as it was. An answer
// that is not usable (no object, `ok` not true, `result` no sequence) counts as an empty list.
class ReferenceData {
public:
    explicit ReferenceData(PurchaseContext context);

    // Units with a text name, in the service's order, become the table's unit options (kept
    // when none came); the default unit is handed over again in either case.
    void reload_units();
    // Paths of the groups whose `child_count` is not 0 become the table's group options (kept
    // when none came).
    void reload_groups();
    // Refills the stock selector (signals blocked) and selects the default stock, else the
    // first; then always reloads the document list once, without keeping its selection.
    void reload_stocks();
    // Refills the partner selector with a completer over the names and selects the default
    // partner, else the first. A partner ID that is no whole number stops the reload there.
    void reload_partners();
    // Refills the document selector: "Создать новый", then up to 50 open documents of the
    // selected stock, newest first. Afterwards selects the current document again (when
    // `preserve_selection` and no `selected_id`), `selected_id` (when `preserve_selection`),
    // or "Создать новый".
    void reload_purchase_docs(bool preserve_selection = true, const QVariant& selected_id = QVariant());
    // The stock selector's index changed: the documents of that stock, none selected.
    void on_stock_changed(int index);

private:
    nlohmann::json fetch(const char* path, const QString& message, const nlohmann::ordered_json& body) const;

    PurchaseContext m_context;
};

// The body of "/v1/DocPurchase/Get" for the open documents of one stock, newest first.
nlohmann::ordered_json open_purchase_docs_filter(qint64 stock_id);

} // namespace taldor
