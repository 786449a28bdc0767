#pragma once

#include "app/config_utils.h"
#include "app/presets.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace taldor {

// Readers of configuration values. Each takes any value, absent included, and falls back
// instead of failing.

// Trimmed whole decimal number with an optional sign; empty, absent or anything else (1.5,
// abc) gives no value.
std::optional<int> parse_optional_int(const std::optional<QString>& value);
// Trimmed whole number, else `fallback`.
int parse_int_with_fallback(const std::optional<QString>& value, int fallback);
// Trimmed decimal number with "," accepted as the decimal point; empty, absent, not a number
// or not finite (inf, nan) gives `default_value`.
double parse_float(const std::optional<QString>& value, double default_value = 0.0);
// Number of decimals: a whole number clamped to 0..4 (also one beyond the int range), else 0.
int decimal_places(const std::optional<QString>& value);
// One of COMPARATION_VALUES matched without regard to case; anything else gives "Barcode".
QString normalize_comparation_value(const std::optional<QString>& value);
// The trimmed text, or `fallback` when absent or blank: never empty.
QString sanitize_separator(const std::optional<QString>& value, const QString& fallback);
// "1", "yes" or "true", trimmed, in any case; `fallback` stands in for an absent value.
bool parse_flag(const std::optional<QString>& value, const QString& fallback = QStringLiteral("0"));

// The fields by which the service matches imported items, in the order the program offers them.
inline const QStringList COMPARATION_VALUES = {QStringLiteral("Barcode"), QStringLiteral("Code"),
                                               QStringLiteral("Name"), QStringLiteral("Articul"),
                                               QStringLiteral("Default")};

// What the main window takes from [defaults] after every load.
struct DefaultsConfig {
    std::optional<int> default_stock_id;
    double default_markup_percent = 0.0;
    int qty_decimals = 0;
    int cost_price_decimals = 0;
    int default_unit_id = 1;
    QString comparation_value = QStringLiteral("Barcode");
    QString group_separator = QStringLiteral("/");
    QString barcode_separator = QStringLiteral(",");
};

// Reads [defaults] (an empty section when missing) with the parsers above.
DefaultsConfig read_defaults(const ConfigDict& config);

// The colour and size presets of [variations]; a text that yields no preset gives the defaults.
struct VariationPresets {
    PresetList colors;
    PresetList sizes;
};
VariationPresets read_variation_presets(const ConfigDict& config);

} // namespace taldor
