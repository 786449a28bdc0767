/*
 * Shows a modal wait dialog that ends only through accept(): it sets a flag, and until then
 * reject() and closeEvent() turn away the user's attempts to close.
 */
#include "ui_busy.h"

#include <QCloseEvent>
#include <algorithm>

namespace taldor {

BusyDialog::BusyDialog(const QString& title, QWidget* parent) : QProgressDialog(parent) {
    setWindowTitle(title);
    setLabelText(QStringLiteral("Пожалуйста, подождите..."));
    setCancelButton(nullptr);
    setMinimumDuration(0);
    setWindowModality(Qt::ApplicationModal);
    // With these two on, the dialog would reset and hide itself when the value reaches the
    // maximum, even if the call is still running.
    setAutoClose(false);
    setAutoReset(false);
    setRange(0, 0);
    setValue(0);
}

void BusyDialog::set_message(const QString& message) {
    setLabelText(message);
}

void BusyDialog::update_progress(int current, int total, const QString& message) {
    // The text goes first: setValue() of a shown modal progress dialog processes pending events.
    if (!message.isEmpty()) {
        setLabelText(message);
    }
    if (total > 0) {
        if (minimum() != 0 || maximum() != total) {
            setRange(0, total);
        }
        // A count past the end, such as 7 of 5, shows as 5.
        setValue(std::clamp(current, 0, total));
    } else {
        if (minimum() != 0 || maximum() != 0) {
            setRange(0, 0);
        }
        setValue(0);
    }
}

void BusyDialog::accept() {
    // Set before the base call, so a rejection or close event during the closing is let through.
    m_call_ended = true;
    QProgressDialog::accept();
}

void BusyDialog::reject() {
    if (m_call_ended) {
        QProgressDialog::reject();
    }
}

void BusyDialog::closeEvent(QCloseEvent* event) {
    if (!m_call_ended) {
        event->ignore();
        return;
    }
    QProgressDialog::closeEvent(event);
}

} // namespace taldor

#include "moc_ui_busy.cpp"
