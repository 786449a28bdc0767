#pragma once

#include "update/update_context.h"
#include "update/update_decision.h"

#include <QString>
#include <exception>

class QWidget;

namespace taldor::update {

// The title of every box of the update checks.
inline const QString UPDATE_TITLE = QStringLiteral("Обновление");
inline const QString UPDATE_SKIPPED_LINE = QStringLiteral("Шаг обновления будет пропущен.");
inline const QString UPDATE_STARTED_TEXT =
    QStringLiteral("Обновление запущено. Приложение будет закрыто для завершения установки.");

// The text of an error to show in a box; also for errors that are not std::exception.
QString update_error_text(std::exception_ptr error);

// The check's answer turned into a decision, logged ("Update check: …", or "Early update check: …").
UpdateDecision decide_and_log(UpdateClient& client, const std::optional<UpdateDescription>& description,
                              const UpdateCheckContext& context, const QString& base_url, bool early);

// Unless `forced`, asks "Доступна новая версия {version}. Обновить сейчас?" (Yes the default).
// True when the update is to be installed.
bool confirm_update(QWidget* parent, const UpdateDecision& decision, bool forced);

// What the client is told to install.
UpdateDescription description_to_install(const UpdateDecision& decision);

} // namespace taldor::update
