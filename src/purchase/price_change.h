#pragma once

#include "labels/item_search_dialog.h"
#include "labels/set_price_dialog.h"
#include "purchase/purchase_context.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

namespace taldor {

// One item's price change and label, as the set-price and print-by-search commands carry
// them out: every service call runs behind the busy dialog.

// The configured price type ([defaults] price_type_id), or 1 when it is missing, 0 or not a
// whole number.
qint64 price_type_or_default(const PurchaseSettings& settings);

// The item's price history in one price type, behind the busy dialog "История цен". Throws
// PriceLogError ("Не удалось получить историю цен: {error}") when the call fails.
std::vector<nlohmann::json> fetch_price_log_blocking(const PurchaseContext& context, qint64 item_id,
                                                     qint64 price_type_id);

// The item search and the price history (configured price type) the dialogs use; the template
// memory is left to the caller.
ItemSearchServices item_search_services(const PurchaseContext& context);

// Writes the label file of one extended item entry: (entry, kind, old price, copies). Throws
// an error whose text is shown in the box "Печать".
using FetchedLabelWriter = std::function<void(const nlohmann::json&, const QString&, double, int)>;

// Carries out an accepted set-price dialog: the set-price document with its one operation,
// performed, then the offer of a label. Throws an error whose text the caller shows when the
// item is unknown or the document or its operation cannot be made; a failed perform only warns.
void handle_set_price_flow(const PurchaseContext& context, const SetPriceDialog::Values& values,
                           const FetchedLabelWriter& write_label);

} // namespace taldor
