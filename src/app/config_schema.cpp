/*
 * Builds the table of configuration keys, each with its section, its value in a new file and its
 * repair rule. default_config writes out the whole table, while repair_config goes through it
 * section by section and uses the rule to decide which absent keys to add.
 */
#include "config_schema.h"

#include "presets.h"

#include <QDir>
#include <QFileInfo>

namespace taldor {

namespace {

// A row that names no rule gets Always, so its key is put back whenever it is missing.
ConfigKeySpec key(const QString& section, const char* name, const QString& created,
                  RepairRule repair = RepairRule::Always) {
    return ConfigKeySpec{section, QString::fromLatin1(name), created, repair};
}

} // namespace

// repair_config visits only the sections named here. A schema row whose section is not in this
// list would reach a new file but would not be added to an existing one.
QStringList config_section_order() {
    return {SECTION_API, SECTION_UPDATES, SECTION_DEFAULTS, SECTION_VARIATIONS, SECTION_PRINTING};
}

QList<ConfigKeySpec> config_schema(const QString& config_path) {
    // absolutePath drops the file name: for /opt/app/config.ini the folder is /opt/app and
    // label_file_path becomes /opt/app/label.dat.
    const QString folder = QFileInfo(config_path).absolutePath();
    const QString& api = SECTION_API;
    const QString& updates = SECTION_UPDATES;
    const QString& defaults = SECTION_DEFAULTS;
    const QString& variations = SECTION_VARIATIONS;
    const QString& printing = SECTION_PRINTING;
    // Keys marked with_section are not restored one by one: if [defaults] exists without unit_id,
    // the key stays absent and read_defaults uses its own fallback of 1. price_type_id names
    // neither rule, so it is added in both cases.
    const RepairRule with_section = RepairRule::WhenSectionMissing;
    const RepairRule into_section = RepairRule::WhenSectionPresent;
    // Keep the rows of a section together and in the order of config_section_order. default_config
    // creates a section at its first row, so the row order also fixes the order of sections in a
    // new file.
    return {
        key(api, "kolvex_api", QStringLiteral("your-kolvex-hostname-or-url")),
        key(api, "request_timeout", QStringLiteral("20")),

        key(updates, "base_url", DEFAULT_UPDATES_BASE_URL),
        key(updates, "force", QStringLiteral("0")),

        key(defaults, "group_id", QStringLiteral("1"), with_section),
        key(defaults, "unit_id", QStringLiteral("1"), with_section),
        key(defaults, "vat_value_id", QStringLiteral("2"), with_section),
        key(defaults, "partner_id", QStringLiteral("1"), with_section),
        key(defaults, "currency_id", QStringLiteral("1"), with_section),
        key(defaults, "vat_calculation_type", QStringLiteral("1"), with_section),
        key(defaults, "attached_user_id", QStringLiteral("1"), with_section),
        key(defaults, "price_type_id", QStringLiteral("1")),
        key(defaults, "default_stock_id", QString(), into_section),
        key(defaults, "default_markup_percent", QStringLiteral("0"), into_section),
        key(defaults, "decimal_places_price_cost", QStringLiteral("0"), into_section),
        key(defaults, "decimal_places_qty", QStringLiteral("0"), into_section),
        key(defaults, "add_group_suffix", QStringLiteral("1"), into_section),
        key(defaults, "prepend_to_group_suffix", QString(), into_section),
        key(defaults, "comparation_value", QStringLiteral("Barcode"), into_section),
        key(defaults, "group_separator", QStringLiteral("/"), into_section),
        key(defaults, "barcode_separator", QStringLiteral(","), into_section),

        key(variations, "color_presets", format_presets_for_config(DEFAULT_COLOR_PRESETS)),
        key(variations, "size_presets", format_presets_for_config(DEFAULT_SIZE_PRESETS)),

        key(printing, "label_file_path", QDir::toNativeSeparators(folder + QStringLiteral("/label.dat"))),
        key(printing, "template_path", QString()),
        key(printing, "template_price_path", QString()),
        key(printing, "output_folder", QDir::toNativeSeparators(folder)),
        key(printing, "label_count_mode", QString()),
        key(printing, "label_count_n", QStringLiteral("1")),
        key(printing, "last_search_template_kind", QStringLiteral("item")),
        key(printing, "last_setprice_template_kind", QStringLiteral("price")),
    };
}

} // namespace taldor
