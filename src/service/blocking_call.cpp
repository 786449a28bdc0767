#include "blocking_call.h"

#include "ui_busy.h"

#include <QEventLoop>
#include <QThread>
#include <QWidget>

namespace taldor {

namespace {

struct CallOutcome {
    std::any result;
    std::exception_ptr error;
};

// Runs the dialog's own modal loop until the call has ended; the dialog closes itself then.
void run_until_closed(BusyDialog& dialog) {
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    if (dialog.isVisible()) {
        loop.exec(QEventLoop::DialogExec);
    }
}

} // namespace

std::any run_blocking_call(QWidget* parent, const QString& title, const QString& message,
                           ApiWorker::Function fn, bool with_progress) {
    BusyDialog dialog(title, parent);
    dialog.set_message(message);

    CallOutcome outcome;
    auto* thread = new QThread(parent);
    auto* worker = new ApiWorker(std::move(fn), with_progress);
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, worker, &ApiWorker::run);

    // The outcome is stored on the worker thread at the moment of emission, so it is in place
    // before the queued close below reaches the dialog.
    QObject::connect(
        worker, &ApiWorker::finished, worker,
        [&outcome](std::any result, std::exception_ptr error) {
            outcome.result = std::move(result);
            outcome.error = std::move(error);
        },
        Qt::DirectConnection);
    if (with_progress) {
        QObject::connect(worker, &ApiWorker::progress, &dialog, &BusyDialog::update_progress,
                         Qt::QueuedConnection);
    }
    QObject::connect(
        worker, &ApiWorker::finished, &dialog, [&dialog] { dialog.accept(); }, Qt::QueuedConnection);
    QObject::connect(worker, &ApiWorker::finished, thread, &QThread::quit, Qt::QueuedConnection);
    QObject::connect(worker, &ApiWorker::finished, worker, &QObject::deleteLater, Qt::DirectConnection);

    thread->start();
    run_until_closed(dialog);
    thread->wait();
    delete thread;

    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    return std::move(outcome.result);
}

} // namespace taldor
