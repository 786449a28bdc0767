// The update check before the main window opens.
#include "common/logging.h"
#include "common/ui_prompts.h"
#include "update/update_checks.h"
#include "update/update_flow.h"

namespace taldor::update {

namespace {

// Gives the reason first, then the fixed line about the skipped update. The callers return false
// right after it.
void warn_skipped(const QString& text) {
    prompts::warning(nullptr, UPDATE_TITLE, text + QLatin1Char('\n') + UPDATE_SKIPPED_LINE);
}

// Any exception becomes an empty result, so a missing or broken configuration does not stop the
// check: the address can still come from the environment or the built-in one.
std::optional<UpdatesConfig> try_load(const UpdatesConfigLoader& load_config, const QString& config_path) {
    try {
        return load_config(config_path);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// Goes step by step through component, address, client, offered update, the user's consent and
// installation, and stops at the first that fails. True comes only after download_and_install()
// has returned; false covers the rest, from a missing address to a refusal or an error.
bool early_update_check(const QString& config_path, const UpdatesConfigLoader& load_config,
                        const UpdateCheckContext& context) {
    const QString unavailable = component_unavailable_error(context.component);
    if (!unavailable.isEmpty()) {
        warn_skipped(QStringLiteral("Компонент обновления недоступен: %1").arg(unavailable));
        return false;
    }

    const std::optional<UpdatesConfig> config = try_load(load_config, config_path);
    const QString base_url = updates_base_url(
        context.environment.base_url, config ? config->base_url : QString(), context.builtin_base_url);
    // Without an address from any source there is nothing to ask, so the check ends without a
    // warning.
    if (base_url.isEmpty()) {
        return false;
    }

    std::unique_ptr<UpdateClient> client;
    try {
        client = create_update_client(context, base_url);
    } catch (...) {
        warn_skipped(QStringLiteral("Не удалось инициализировать компонент обновления: %1")
                         .arg(update_error_text(std::current_exception())));
        return false;
    }

    std::optional<UpdateDescription> description;
    try {
        description = client->check();
    } catch (...) {
        const QString error = update_error_text(std::current_exception());
        log().warning(QStringLiteral("Не удалось проверить обновления: %1").arg(error));
        warn_skipped(QStringLiteral("Не удалось проверить обновления: %1").arg(error));
        return false;
    }

    const UpdateDecision decision = decide_and_log(*client, description, context, base_url, true);
    if (!decision.available) {
        return false;
    }

    // The force flag is read afresh; a configuration that cannot be loaded does not force.
    const std::optional<UpdatesConfig> again = try_load(load_config, config_path);
    // The environment flag is enough by itself; the configuration's flag counts only if this
    // second load worked.
    const bool forced =
        flag_is_true(context.environment.force_update) || (again && flag_is_true(again->force));
    if (!confirm_update(nullptr, decision, forced)) {
        return false;
    }
    try {
        client->download_and_install(description_to_install(decision));
    } catch (...) {
        prompts::critical(nullptr, UPDATE_TITLE, update_error_text(std::current_exception()));
        return false;
    }
    // The message comes before quit(), while the program still runs. With the installer of
    // default_component.cpp, a helper waits for this process to end before it copies the new
    // files, so the installation cannot finish until the program quits.
    prompts::information(nullptr, UPDATE_TITLE, UPDATE_STARTED_TEXT);
    if (context.quit) {
        context.quit();
    }
    return true;
}

} // namespace taldor::update
