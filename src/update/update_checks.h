#pragma once

#include "update/update_context.h"

#include <QString>
#include <functional>

class QWidget;

namespace taldor::update {

// Reads [updates] of config.ini through the configuration loader (which creates or repairs the
// file); throws when the file cannot be loaded.
using UpdatesConfigLoader = std::function<UpdatesConfig(const QString& config_path)>;

// The check before the main window exists, on the GUI thread, every box without a parent.
// True when an update has been started (context.quit was called) and the program must end;
// false in every other case, failures included.
bool early_update_check(const QString& config_path, const UpdatesConfigLoader& load_config,
                        const UpdateCheckContext& context);

// The main window's check with the configuration it holds. The check and the installation run
// on a worker thread behind the busy dialog. Silent: nothing is said about a missing component
// or address, a failed client or check, or an up-to-date program; an available update is still
// asked about, and a failed or started installation is still reported.
void window_update_check(QWidget* parent, bool silent, const UpdatesConfig& config,
                         const UpdateCheckContext& context);

} // namespace taldor::update
