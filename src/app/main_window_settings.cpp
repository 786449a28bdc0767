#include "app/config_dialog_flow.h"
#include "app/config_values.h"
#include "app/main_window.h"

#include <QComboBox>

namespace taldor {

void MainWindow::open_config_dialog() {
    const std::optional<AcceptedSettings> accepted = run_config_dialog(this, config, config_path);
    if (!accepted) {
        return;
    }
    config = accepted->config;
    _apply_defaults_config();
    _apply_variation_presets();
    _refresh_toolbar();
}

} // namespace taldor
