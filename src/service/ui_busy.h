#pragma once

#include <QProgressDialog>

namespace taldor {

// The application-modal "please wait" dialog of a blocking background call: a title, a message
// and, when the call reports it, its progress. No cancel button; it closes only when the call
// has ended (Esc and the title bar's close button do nothing meanwhile).
class BusyDialog : public QProgressDialog {
    Q_OBJECT

public:
    BusyDialog(const QString& title, QWidget* parent);

    void set_message(const QString& message);

public slots:
    // A total above 0 shows current (clamped to 0..total) of total; otherwise the busy
    // indicator. A non-empty message becomes the label text.
    void update_progress(int current, int total, const QString& message = QString());
    // Closes the dialog for good: the call has ended.
    void accept() override;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_call_ended = false;
};

} // namespace taldor
