// The update checks of the main window: on demand and silently after start.
#include "app/main_window.h"
#include "app/program_updates.h"
#include "common/logging.h"

#include <QCoreApplication>
#include <QTimer>

namespace taldor {

// The configuration is read at every check, so changed update settings apply without a restart.
// The menu command passes false for `silent`, the timer true.
void MainWindow::check_for_updates(bool silent) {
    const update::UpdateCheckContext context =
        program_update_context(m_update_component, [] { QCoreApplication::quit(); });
    update::window_update_check(this, silent, updates_config_from(m_config), context);
}

void MainWindow::_schedule_silent_update_check(int delay_ms) {
    try {
        // One timer is reused: another call restarts it, so a pending check is postponed, not
        // doubled.
        if (m_update_check_timer == nullptr) {
            m_update_check_timer = new QTimer(this);
            m_update_check_timer->setSingleShot(true);
            connect(m_update_check_timer, &QTimer::timeout, this, [this] { check_for_updates(true); });
        }
        m_update_check_timer->start(delay_ms);
    } catch (const std::exception& error) {
        // Covers the scheduling only; the check itself runs later from the event loop.
        log().warning(QStringLiteral("Не удалось запланировать проверку обновлений: %1")
                          .arg(QString::fromUtf8(error.what())));
    }
}

} // namespace taldor
