#pragma once

#include "labels/price_log_values.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace taldor {

// What the set-price and print dialogs show of an item they found: the extended item entry of
// the service (members `item`, `price`, `last_purchase_cost`, `quantity`) read for display,
// prices rounded to the price precision with negatives clamped to 0.

// How the stock quantity becomes a whole number: the set-price dialog drops the fraction, the
// print dialog rounds to the nearest, ties to even.
enum class StockRounding { DropFraction, NearestEven };

struct FoundItem {
    QString name;
    QString code;
    QString articul;
    QString color;
    QString size;
    double cost = 0.0;
    double price = 0.0;
    double old_price = 0.0; // the price until the price history says otherwise
    qint64 quantity = 0;
};

FoundItem describe_found_item(const nlohmann::json& fetched, int price_decimals, StockRounding rounding);

// The item's ID for the price history: the first of the item's `id`, the item's `item_id` and
// the entry's `item_id` that is a whole number.
std::optional<qint64> found_item_id(const nlohmann::json& fetched);

// A known current price replaces the price and a known previous price the old price, each
// rounded with negatives clamped.
void apply_price_log_values(FoundItem& found, const PriceLogValues& values, int price_decimals);

// The eight lines of the dialogs' information panel.
QStringList found_item_lines(const FoundItem& found, int price_decimals);

} // namespace taldor
