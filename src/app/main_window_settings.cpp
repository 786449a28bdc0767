/*
 * Runs the settings dialog and, once it is accepted, brings the client, defaults, presets,
 * reference lists and toolbar in line with the new configuration.
 */
#include "app/config_dialog_flow.h"
#include "app/config_values.h"
#include "app/main_window.h"

#include <QComboBox>

namespace taldor {

void MainWindow::open_config_dialog() {
    const std::optional<AcceptedSettings> accepted = run_config_dialog(this, m_config, m_config_path);
    if (!accepted) {
        return;
    }
    // Must come first: the steps below read `m_config`, and the reloads need the client rebuilt
    // from it.
    m_config = accepted->config;
    _create_api_client();
    _apply_defaults_config();
    _apply_variation_presets();
    reload_units();
    if (accepted->api_address_changed) {
        reload_groups();
        reload_stocks();
        reload_partners();
    } else {
        // With the same address the loaded lists stay, and only the default selections are applied
        // again.
        if (m_stock_combo->count() > 0) {
            _select_stock_by_id(m_default_stock_id ? QVariant(*m_default_stock_id) : QVariant());
        }
        _select_partner_by_id(
            m_config.value_or(QStringLiteral("defaults"), QStringLiteral("partner_id"), QString()));
    }
    _refresh_toolbar();
}

} // namespace taldor
