/*
 * Turns the service's JSON entry for an item into plain display values and then into text lines.
 * describe_found_item comes first and fills in a default for what is missing or of the wrong type;
 * apply_price_log_values may then overwrite the two prices, using the ID from found_item_id to
 * fetch the history. Prices and quantity are read from the entry itself, names and codes from its
 * item record.
 */
#include "labels/found_item.h"

#include "common/numbers.h"
#include "labels/json_fields.h"
#include "labels/price_format.h"

#include <cmath>
#include <limits>

namespace taldor {

namespace {

// A colour or a size: the record's `name`, the trimmed text, or nothing.
QString named_or_text(const nlohmann::json& item, const char* key) {
    // find on a JSON value that is not an object gives end(), so a missing item record ends here
    // as empty text. Numbers, null and arrays give empty text as well.
    const auto found = item.find(key);
    if (found == item.end()) {
        return {};
    }
    if (found->is_object()) {
        return label_fields::member_text(*found, "name");
    }
    return found->is_string() ? label_fields::value_text(*found).trimmed() : QString();
}

double rounded_member(const nlohmann::json& record, const char* key, int decimals) {
    if (!record.is_object()) {
        return 0.0;
    }
    const auto found = record.find(key);
    return found == record.end() ? 0.0 : round_price_value(*found, decimals, true);
}

qint64 whole_quantity(double value, StockRounding rounding) {
    // 3.7 becomes 3 or 4, and -1.7 becomes -1 or -2. For ties, nearbyint follows the current
    // floating-point rounding mode, by default to even: 2.5 gives 2 and 3.5 gives 4.
    const double whole = rounding == StockRounding::DropFraction ? std::trunc(value) : std::nearbyint(value);
    // Stays below the largest qint64, about 9.22e18, so the cast is defined. NaN and infinity fail
    // the comparison too and give 0.
    constexpr double LIMIT = 9.0e18;
    return std::abs(whole) < LIMIT ? static_cast<qint64>(whole) : 0;
}

// Follows quantity, then common; a step that is absent or not usable gives 0. A common value read
// as 7.5 gives 7 when the fraction is dropped and 8 when rounded to the nearest.
qint64 stock_quantity(const nlohmann::json& fetched, StockRounding rounding) {
    if (!fetched.is_object()) {
        return 0;
    }
    const auto quantity = fetched.find("quantity");
    if (quantity == fetched.end() || !quantity->is_object()) {
        return 0;
    }
    const auto common = quantity->find("common");
    if (common == quantity->end()) {
        return 0;
    }
    const std::optional<double> number = label_fields::number_value(*common);
    return number ? whole_quantity(*number, rounding) : 0;
}

} // namespace

FoundItem describe_found_item(const nlohmann::json& fetched, int price_decimals, StockRounding rounding) {
    const nlohmann::json& item = label_fields::record_member(fetched, "item");
    FoundItem found;
    found.name = label_fields::member_text(item, "name");
    found.code = label_fields::member_text(item, "code");
    found.articul = label_fields::member_text(item, "articul");
    found.color = named_or_text(item, "color");
    found.size = named_or_text(item, "size");
    found.price = rounded_member(fetched, "price", price_decimals);
    // Stands until the price history is applied, so without a history both prices are equal.
    found.old_price = found.price;
    found.cost = rounded_member(fetched, "last_purchase_cost", price_decimals);
    found.quantity = stock_quantity(fetched, rounding);
    return found;
}

std::optional<qint64> found_item_id(const nlohmann::json& fetched) {
    const nlohmann::json& item = label_fields::record_member(fetched, "item");
    // The order sets the priority. A key that is present but holds no whole ID does not stop the
    // search; the next candidate is tried.
    for (const auto& [record, key] : {std::pair{&item, "id"}, {&item, "item_id"}, {&fetched, "item_id"}}) {
        if (!record->is_object()) {
            continue;
        }
        const auto found = record->find(key);
        if (found == record->end()) {
            continue;
        }
        if (const std::optional<qint64> id = label_fields::whole_id(*found)) {
            return id;
        }
    }
    return std::nullopt;
}

// Must run after describe_found_item, which sets both prices. Each value is optional by itself:
// with an entry price of 100 and only a current price of 120 known, the price becomes 120 and the
// old price stays 100.
void apply_price_log_values(FoundItem& found, const PriceLogValues& values, int price_decimals) {
    if (values.current) {
        found.price = round_price_value(*values.current, price_decimals, true);
    }
    if (values.previous) {
        found.old_price = round_price_value(*values.previous, price_decimals, true);
    }
}

QStringList found_item_lines(const FoundItem& found, int price_decimals) {
    return {
        QStringLiteral("Название: %1").arg(found.name),
        QStringLiteral("Код: %1").arg(found.code),
        QStringLiteral("Артикул: %1").arg(found.articul),
        QStringLiteral("Цвет: %1 | Размер: %2").arg(found.color, found.size),
        QStringLiteral("Стоимость: %1").arg(format_price_value(found.cost, price_decimals)),
        QStringLiteral("Текущая цена: %1").arg(format_price_value(found.price, price_decimals)),
        QStringLiteral("Старая цена: %1").arg(format_price_value(found.old_price, price_decimals)),
        QStringLiteral("Кол-во: %1").arg(found.quantity),
    };
}

} // namespace taldor
