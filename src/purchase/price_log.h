#pragma once

#include "labels/price_log_values.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

namespace taldor {

class ApiClient;

// The price history of one item, as the set-price and print dialogs read it: the service gives
// the entries newest first, the first one is the current price, and only their `value` counts.

// A failed price-history request: "Не удалось получить историю цен: {cause}".
class PriceLogError : public std::runtime_error {
public:
    explicit PriceLogError(const QString& cause);
    // The error of the request itself, without the leading words.
    const QString& cause() const { return m_cause; }

private:
    QString m_cause;
};

// The body of "/v1/ItemPriceLog/Get": {"item_ids": [item], "price_type_ids": [price type]}.
nlohmann::ordered_json price_log_body(qint64 item_id, qint64 price_type_id);

// Asks "/v1/ItemPriceLog/Get" for the history of one item in one price type and gives the
// entries that are objects, in the service's order. An answer without `ok` true and an array
// `result` gives none. A failed request throws PriceLogError. Worker thread: touches only the
// client.
std::vector<nlohmann::json> fetch_item_price_log(ApiClient& api, qint64 item_id, qint64 price_type_id);

// An entry's `value` read as a number (a JSON number or decimal text) and rounded to a whole
// number, ties to even; none when there is no such value. History prices are whole numbers
// whatever the configured precision.
std::optional<double> price_log_whole_value(const nlohmann::json& entry);

// The current price (the whole value of the first entry) and the previous one (the first
// later whole value that differs from it, or the current price when none does). Both are none
// when there are no entries or the first has no whole value.
PriceLogValues resolve_price_log_values(const std::vector<nlohmann::json>& entries);

} // namespace taldor
