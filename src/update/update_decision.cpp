/*
 * Combines the client's answer with a version comparison and, when the client names no version, a
 * fallback lookup.
 */
#include "update/update_decision.h"

#include "update/versions.h"

namespace taldor::update {

UpdateDecision decide_update(const std::optional<UpdateDescription>& description,
                             const QString& current_version,
                             const std::function<std::optional<QString>()>& detect_latest) {
    UpdateDecision decision;
    if (description) {
        decision.available = description->available.value_or(false);
        decision.latest_version = description->latest_version;
    }
    // A version without a positive flag is compared here: with 0.17.0 running and 0.18.0 reported,
    // the update becomes available. A positive flag from the client is never overruled.
    if (!decision.available && decision.latest_version) {
        decision.available = is_newer_version(*decision.latest_version, current_version);
    } else if (!decision.available && !decision.latest_version && detect_latest) {
        decision.latest_version = detect_latest();
        decision.available =
            decision.latest_version && is_newer_version(*decision.latest_version, current_version);
    }
    return decision;
}

QString update_decision_log_line(bool early, const QString& current_version, const UpdateDecision& decision,
                                 const QString& base_url) {
    // All five values go into one arg() call, so a "%1" inside the address is not replaced in
    // turn.
    return QStringLiteral("%1: current=%2, latest=%3, available=%4, base=%5")
        .arg(early ? QStringLiteral("Early update check") : QStringLiteral("Update check"), current_version,
             decision.latest_version.value_or(QStringLiteral("None")),
             decision.available ? QStringLiteral("True") : QStringLiteral("False"), base_url);
}

} // namespace taldor::update
