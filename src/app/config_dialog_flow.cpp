/*
 * Turns an accepted settings dialog into a new configuration for the caller. The dialog's values
 * are merged into a fresh read of the file, and the returned configuration comes from reloading
 * that file, so it holds the repaired content and not just what the dialog held. The service
 * address is then compared between the caller's old configuration and the reloaded one.
 */
#include "config_dialog_flow.h"

#include "app/config_dialog.h"
#include "common/ui_prompts.h"

namespace taldor {

namespace {

// A missing key reads as an empty string, so an absent address and a blank one compare equal.
QString api_address(const ConfigDict& config) {
    return config.value_or(QStringLiteral("api"), QStringLiteral("kolvex_api"), QString()).trimmed();
}

} // namespace

void save_config_dialog_values(const QString& config_path, const IniDocument& values) {
    update_config_file(config_path, [&](IniDocument& document) { merge_config_values(document, values); });
}

bool api_address_changed(const ConfigDict& before, const ConfigDict& after) {
    return api_address(before) != api_address(after);
}

std::optional<AcceptedSettings> run_config_dialog(QWidget* parent, const ConfigDict& config,
                                                  const QString& config_path) {
    ConfigDialog dialog(parent, config, config_path);
    if (prompts::exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    const QString title = QStringLiteral("Конфигурация");
    try {
        save_config_dialog_values(config_path, dialog.updated_values());
    } catch (const ConfigError& error) {
        prompts::warning(parent, title,
                         QStringLiteral("Не удалось сохранить настройки: %1").arg(error.message()));
        return std::nullopt;
    }
    // The values are already on disk here, so a failure in this step returns nothing although the
    // file has changed.
    try {
        AcceptedSettings accepted;
        accepted.config = load_or_create_config(config_path);
        accepted.api_address_changed = api_address_changed(config, accepted.config);
        return accepted;
    } catch (const ConfigError& error) {
        prompts::warning(parent, title,
                         QStringLiteral("Не удалось загрузить настройки: %1").arg(error.message()));
        return std::nullopt;
    }
}

} // namespace taldor
