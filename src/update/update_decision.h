#pragma once

#include "update/update_client.h"

#include <QString>
#include <functional>
#include <optional>

namespace taldor::update {

struct UpdateDecision {
    bool available = false;
    std::optional<QString> latest_version;
};

// Decides from a check's description (nothing: no update described) whether to offer an update
// to a program at `current_version`. The description's flag counts first; a newer latest version
// it names makes an update available too; when it names neither, `detect_latest` (the
// repository's newest version, nothing on failure) decides. Versions compare in strict form.
UpdateDecision decide_update(const std::optional<UpdateDescription>& description,
                             const QString& current_version,
                             const std::function<std::optional<QString>()>& detect_latest);

// "Update check: current=…, latest=…, available=…, base=…" ("Early update check: …" for the
// check before the window); an unknown latest version reads "None", the flag "True"/"False".
QString update_decision_log_line(bool early, const QString& current_version, const UpdateDecision& decision,
                                 const QString& base_url);

} // namespace taldor::update
