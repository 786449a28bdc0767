#pragma once

#include "app/config_utils.h"
#include "update/update_checks.h"

#include <functional>

namespace taldor {

// The update check's context for the running program: the process's TUFUP_* variables, the
// user's home folder, the program's folder and version, the root.json shipped beside the
// program and the one built in, the maker's repository and a plain GET with a 10 s time-out.
update::UpdateCheckContext program_update_context(const update::UpdateComponent& component,
                                                  std::function<void()> quit);

// [updates] base_url and force of a loaded configuration.
update::UpdatesConfig updates_config_from(const ConfigDict& config);

// Reads [updates] through the configuration loader (which creates or repairs config.ini).
update::UpdatesConfig load_updates_config(const QString& config_path);

} // namespace taldor
