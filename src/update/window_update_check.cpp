// The update check of the running program: on demand and silently after start.
#include "common/ui_prompts.h"
#include "service/blocking_call.h"
#include "update/update_checks.h"
#include "update/update_flow.h"

namespace taldor::update {

// Runs in stages, each of which can end the check: component, address, client, decision, consent,
// install. With `silent` the stages up to the decision end without a message box, but once an
// update is available the question, an install error and the final notice appear in both modes.
void window_update_check(QWidget* parent, bool silent, const UpdatesConfig& config,
                         const UpdateCheckContext& context) {
    const QString unavailable = component_unavailable_error(context.component);
    if (!unavailable.isEmpty()) {
        if (!silent) {
            prompts::warning(
                parent, UPDATE_TITLE,
                QStringLiteral("Компонент обновления недоступен: %1\n"
                               "Убедитесь, что компонент обновления установлен вместе с программой.")
                    .arg(unavailable));
        }
        return;
    }

    const QString base_url =
        updates_base_url(context.environment.base_url, config.base_url, context.builtin_base_url);
    // Blank only when the environment, the configuration and the built-in address are all blank.
    if (base_url.isEmpty()) {
        if (!silent) {
            prompts::information(
                parent, UPDATE_TITLE,
                QStringLiteral("BASE_URL не настроен. Задайте переменную окружения TUFUP_BASE_URL "
                               "или добавьте [updates] base_url в config.ini."));
        }
        return;
    }

    // Owned by this function and used by both worker calls through a raw pointer, so it has to
    // outlive them.
    std::unique_ptr<UpdateClient> client;
    try {
        client = create_update_client(context, base_url);
    } catch (...) {
        if (!silent) {
            prompts::critical(parent, UPDATE_TITLE, update_error_text(std::current_exception()));
        }
        return;
    }

    // The check, and the reading of the repository's targets when the check names no version,
    // may take seconds: both run on the worker.
    UpdateClient* worker_client = client.get();
    UpdateDecision decision;
    try {
        // The worker gets its own copies of the context and the address. Logging the decision
        // happens there too, as part of decide_and_log.
        decision = call_api_blocking(
            parent, UPDATE_TITLE, QStringLiteral("Проверка доступных обновлений..."),
            [worker_client, context, base_url] {
                const std::optional<UpdateDescription> description = worker_client->check();
                return decide_and_log(*worker_client, description, context, base_url, false);
            });
    } catch (...) {
        if (!silent) {
            prompts::warning(parent, UPDATE_TITLE, update_error_text(std::current_exception()));
        }
        return;
    }
    if (!decision.available) {
        if (!silent) {
            prompts::information(parent, UPDATE_TITLE, QStringLiteral("Установлена последняя версия."));
        }
        return;
    }

    // Either source is enough: the variable set to "yes" forces the update even if the
    // configuration says "0".
    const bool forced = flag_is_true(context.environment.force_update) || flag_is_true(config.force);
    if (!confirm_update(parent, decision, forced)) {
        // A refusal ends the check without a further box.
        return;
    }
    // Made before the worker starts and copied into its lambda.
    const UpdateDescription to_install = description_to_install(decision);
    try {
        call_api_blocking(parent, UPDATE_TITLE, QStringLiteral("Загрузка и установка обновления..."),
                          [worker_client, to_install] { worker_client->download_and_install(to_install); });
    } catch (...) {
        // Shown even when `silent`, since by now the update was accepted or forced. The program
        // goes on running, as quit is not reached.
        prompts::critical(parent, UPDATE_TITLE, update_error_text(std::current_exception()));
        return;
    }
    // The notice comes before quitting, while the window can still show it.
    prompts::information(parent, UPDATE_TITLE, UPDATE_STARTED_TEXT);
    // The callback is optional; without it the program stays open.
    if (context.quit) {
        context.quit();
    }
}

} // namespace taldor::update
