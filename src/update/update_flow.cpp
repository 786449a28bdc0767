/*
 * Turns the answer of an update check into a logged decision, words the question put to the user,
 * and builds the description handed to the client for installing. The decision made by
 * decide_and_log is the input of both confirm_update and description_to_install, and nothing here
 * keeps state between calls.
 */
#include "update/update_flow.h"

#include "common/error_details.h"
#include "common/logging.h"
#include "common/ui_prompts.h"
#include "update/latest_version.h"

namespace taldor::update {

QString update_error_text(std::exception_ptr error) {
    const ErrorDetails details = describe_error(error);
    // An error with an empty message shows its type instead.
    return details.message.isEmpty() ? details.type : details.message;
}

UpdateDecision decide_and_log(UpdateClient& client, const std::optional<UpdateDescription>& description,
                              const UpdateCheckContext& context, const QString& base_url, bool early) {
    // The lambda puts off reading the repository's targets until decide_update asks for it. It
    // captures by reference, so it must not be kept beyond this call.
    const UpdateDecision decision = decide_update(description, context.current_version, [&] {
        return detect_latest_version_from_targets(client, base_url, context.fetch_text);
    });
    log().info(update_decision_log_line(early, context.current_version, decision, base_url));
    return decision;
}

bool confirm_update(QWidget* parent, const UpdateDecision& decision, bool forced) {
    if (forced) {
        return true;
    }
    const QString text =
        decision.latest_version
            ? QStringLiteral("Доступна новая версия %1. Обновить сейчас?").arg(*decision.latest_version)
            : QStringLiteral("Доступно обновление. Обновить сейчас?");
    // Any answer other than Yes counts as a refusal.
    return prompts::question(parent, UPDATE_TITLE, text, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes) == QMessageBox::Yes;
}

UpdateDescription description_to_install(const UpdateDecision& decision) {
    // Filled from the decision rather than from the check's answer, so a version found by reading
    // the targets is passed on too.
    UpdateDescription description;
    description.available = decision.available;
    description.latest_version = decision.latest_version;
    return description;
}

} // namespace taldor::update
