#pragma once

#include "app/config_utils.h"

#include <optional>

class QWidget;

namespace taldor {

// Writes the settings dialog's values into config.ini: the file is read afresh, each section of
// `values` added when missing and its keys set, and the whole file written back. Throws
// ConfigError; a file that cannot be read or parsed is left untouched.
void save_config_dialog_values(const QString& config_path, const IniDocument& values);

// True when [api] kolvex_api, trimmed, differs between the two configurations.
bool api_address_changed(const ConfigDict& before, const ConfigDict& after);

struct AcceptedSettings {
    ConfigDict config;                // the reloaded configuration
    bool api_address_changed = false; // the service address differs from before
};

// The settings command up to the point where the window takes over: shows ConfigDialog for
// `config`, and when it is accepted writes its values, reloads the file with
// load_or_create_config (which may show the "Configure API" box) and returns the new
// configuration. Returns nothing when the dialog is cancelled, or when saving or reloading
// fails (a warning box "Конфигурация" says so); the caller then keeps its settings.
std::optional<AcceptedSettings> run_config_dialog(QWidget* parent, const ConfigDict& config,
                                                  const QString& config_path);

} // namespace taldor
