/*
 * Catches exceptions around Qt's event delivery, so one thrown by an event handler reaches the log
 * instead of unwinding through Qt's event loop.
 */
#include "taldor_application.h"

#include "common/logging.h"
#include "taldor_version.h"

namespace taldor {

TaldorApplication::TaldorApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(ORGANIZATION_NAME);
    setApplicationName(APPLICATION_NAME);
}

bool TaldorApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        log_uncaught_exception(std::current_exception());
        // The event counts as not handled.
        return false;
    }
}

} // namespace taldor

#include "moc_taldor_application.cpp"
