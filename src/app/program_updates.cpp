/*
 * Gathers what an update check needs to know about the running program, and reads the [updates]
 * section into the form the check takes.
 */
#include "app/program_updates.h"

#include "app/config_schema.h"
#include "app/taldor_version.h"
#include "update/embedded_root.h"
#include "update/https_get.h"

#include <QCoreApplication>
#include <QDir>

namespace taldor {

update::UpdateCheckContext program_update_context(const update::UpdateComponent& component,
                                                  std::function<void()> quit) {
    update::UpdateCheckContext context;
    context.component = component;
    context.environment = update::read_update_environment();
    context.home_dir = QDir::homePath();
    context.install_dir = QCoreApplication::applicationDirPath();
    context.current_version = APP_VERSION;
    // Built from `install_dir`, which therefore has to be set first.
    context.shipped_root_path = QDir(context.install_dir).filePath(QStringLiteral("root.json"));
    context.embedded_root = update::embedded_tuf_root_json();
    context.builtin_base_url = DEFAULT_UPDATES_BASE_URL;
    context.fetch_text = [](const QString& url) { return update::https_get(url); };
    // The callback is moved into the context, so `quit` must not be used after this line.
    context.quit = std::move(quit);
    return context;
}

update::UpdatesConfig updates_config_from(const ConfigDict& config) {
    update::UpdatesConfig values;
    // A missing address stays empty here; the built-in one travels separately in the context.
    // `force` is passed on as text, "0" when the key is missing.
    values.base_url = config.value_or(SECTION_UPDATES, QStringLiteral("base_url"), QString());
    values.force = config.value_or(SECTION_UPDATES, QStringLiteral("force"), QStringLiteral("0"));
    return values;
}

update::UpdatesConfig load_updates_config(const QString& config_path) {
    return updates_config_from(load_or_create_config(config_path));
}

} // namespace taldor
