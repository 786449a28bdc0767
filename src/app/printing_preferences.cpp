/*
 * Reads and stores single printing preferences, in the loaded configuration and in its file.
 */
#include "printing_preferences.h"

#include "app/config_schema.h"
#include "common/logging.h"

namespace taldor {

QString get_printing_pref(const ConfigDict& config, const QString& key, const QString& default_value) {
    // Trimmed before the test, so a value of blanks only also gives the default.
    const QString value = config.value_or(SECTION_PRINTING, key, QString()).trimmed();
    return value.isEmpty() ? default_value : value;
}

void set_printing_pref(ConfigDict& config, const QString& config_path, const QString& key,
                       const std::optional<QString>& value) {
    if (config.keys(SECTION_PRINTING).isEmpty()) {
        return;
    }
    const QString text = value.value_or(QString());
    // Memory is updated before the file, so the choice holds for this run even if saving fails.
    // Only ConfigError is caught below.
    config.set_value(SECTION_PRINTING, key, text);
    try {
        update_config_file(config_path,
                           [&](IniDocument& document) { document.set_value(SECTION_PRINTING, key, text); });
    } catch (const ConfigError& error) {
        log().warning(
            QStringLiteral("Не удалось сохранить параметр печати %1: %2").arg(key, error.message()));
    }
}

} // namespace taldor
