/*
 * Converts configuration text into typed settings and answers unusable text with a fallback or no
 * value. read_defaults and read_variation_presets fetch the texts from the document and pass them
 * through small parsers. These keep no state and leave the document unchanged, so a reloaded
 * configuration can simply be read again.
 */
#include "config_values.h"

#include "common/numbers.h"

#include <cmath>

namespace taldor {

std::optional<int> parse_optional_int(const std::optional<QString>& value) {
    if (!value) {
        return std::nullopt;
    }
    return parse_int(*value);
}

int parse_int_with_fallback(const std::optional<QString>& value, int fallback) {
    // value_or replaces only a missing result, so a parsed 0 is kept.
    return parse_optional_int(value).value_or(fallback);
}

double parse_float(const std::optional<QString>& value, double default_value) {
    if (!value) {
        return default_value;
    }
    QString text = value->trimmed();
    // The comma is a decimal mark and not a grouping mark: 12,5 is read as 12.5, and 1,234 as
    // 1.234.
    text.replace(u',', u'.');
    const std::optional<double> number = parse_decimal(text);
    if (!number || !std::isfinite(*number)) {
        return default_value;
    }
    return *number;
}

int decimal_places(const std::optional<QString>& value) {
    return decimals_setting(value.value_or(QString()));
}

// Returns the spelling from the list and not the one in the file, so " CODE " gives "Code". The
// fallback is the first element, so reordering COMPARATION_VALUES would change it.
QString normalize_comparation_value(const std::optional<QString>& value) {
    const QString text = value.value_or(QString()).trimmed();
    for (const QString& name : COMPARATION_VALUES) {
        if (text.compare(name, Qt::CaseInsensitive) == 0) {
            return name;
        }
    }
    return COMPARATION_VALUES.first();
}

// Because of the trimming a separator cannot consist of or carry blanks: " / " gives "/".
QString sanitize_separator(const std::optional<QString>& value, const QString& fallback) {
    const QString text = value.value_or(QString()).trimmed();
    return text.isEmpty() ? fallback : text;
}

// The fallback replaces only an absent value. A key that is present but empty gives false even
// with a fallback of "1".
bool parse_flag(const std::optional<QString>& value, const QString& fallback) {
    const QString text = value.value_or(fallback).trimmed().toLower();
    return text == u"1" || text == u"yes" || text == u"true";
}

DefaultsConfig read_defaults(const ConfigDict& config) {
    const QString section = QStringLiteral("defaults");
    const auto get = [&](const char* key) { return config.value(section, QString::fromLatin1(key)); };
    DefaultsConfig defaults;
    // This field has no fallback, so an unset stock stays distinct from stock 0.
    defaults.default_stock_id = parse_optional_int(get("default_stock_id"));
    defaults.default_markup_percent = parse_float(get("default_markup_percent"), 0.0);
    defaults.qty_decimals = decimal_places(get("decimal_places_qty"));
    defaults.cost_price_decimals = decimal_places(get("decimal_places_price_cost"));
    defaults.default_unit_id = parse_int_with_fallback(get("unit_id"), 1);
    defaults.comparation_value = normalize_comparation_value(get("comparation_value"));
    defaults.group_separator = sanitize_separator(get("group_separator"), QStringLiteral("/"));
    defaults.barcode_separator = sanitize_separator(get("barcode_separator"), QStringLiteral(","));
    return defaults;
}

VariationPresets read_variation_presets(const ConfigDict& config) {
    const QString section = QStringLiteral("variations");
    VariationPresets presets;
    presets.colors = parse_presets(config.value(section, QStringLiteral("color_presets")));
    presets.sizes = parse_presets(config.value(section, QStringLiteral("size_presets")));
    // Each list falls back by itself, so unusable colours do not discard valid sizes.
    if (presets.colors.isEmpty()) {
        presets.colors = DEFAULT_COLOR_PRESETS;
    }
    if (presets.sizes.isEmpty()) {
        presets.sizes = DEFAULT_SIZE_PRESETS;
    }
    return presets;
}

} // namespace taldor
