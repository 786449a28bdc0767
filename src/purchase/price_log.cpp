/*
 * Fetches an item's price history and reduces it to the current and the previous price. Fetching
 * keeps the service's order, and the resolving step depends on it, because it takes the front
 * entry as current and searches onwards from there. Values are compared after rounding to whole
 * numbers, so a change that rounding hides does not count as a different price.
 */
#include "purchase/price_log.h"

#include "common/error_text.h"
#include "common/numbers.h"
#include "purchase/service_json.h"
#include "service/api_client.h"

namespace taldor {

// The cause is kept apart from the full message so that a caller with its own leading words can
// use it alone.
PriceLogError::PriceLogError(const QString& cause)
    : std::runtime_error(QStringLiteral("Не удалось получить историю цен: %1").arg(cause).toStdString()),
      m_cause(cause) {}

nlohmann::ordered_json price_log_body(qint64 item_id, qint64 price_type_id) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["item_ids"] = nlohmann::ordered_json::array({item_id});
    body["price_type_ids"] = nlohmann::ordered_json::array({price_type_id});
    return body;
}

std::vector<nlohmann::json> fetch_item_price_log(ApiClient& api, qint64 item_id, qint64 price_type_id) {
    nlohmann::json answer;
    try {
        answer = api.post_json("/v1/ItemPriceLog/Get", price_log_body(item_id, price_type_id));
    } catch (...) {
        throw PriceLogError(error_text(std::current_exception()));
    }
    std::vector<nlohmann::json> entries;
    if (const nlohmann::json* result = usable_result(answer)) {
        for (const nlohmann::json& entry : *result) {
            if (entry.is_object()) {
                entries.push_back(entry);
            }
        }
    }
    return entries;
}

// 99.6 and 100.2 both give 100, and 2.5 gives 2.
std::optional<double> price_log_whole_value(const nlohmann::json& entry) {
    const nlohmann::json* value = present_member(entry, "value");
    const std::optional<double> number = value != nullptr ? json_number(*value) : std::nullopt;
    if (!number) {
        return std::nullopt;
    }
    return round_to_decimals(*number, 0);
}

PriceLogValues resolve_price_log_values(const std::vector<nlohmann::json>& entries) {
    if (entries.empty()) {
        return {};
    }
    const std::optional<double> current = price_log_whole_value(entries.front());
    // Without a current price there is nothing to compare with, so later entries are not tried in
    // its place.
    if (!current) {
        return {};
    }
    // Values 120, 120, 100 give current 120 and previous 100; 120, 120 gives 120 for both. Entries
    // without a number are passed over. The exact comparison works because both sides are already
    // whole.
    for (auto entry = entries.begin() + 1; entry != entries.end(); ++entry) {
        const std::optional<double> value = price_log_whole_value(*entry);
        if (value && *value != *current) {
            return {current, value};
        }
    }
    return {current, current};
}

} // namespace taldor
