#include "blocking_call.h"

#include "ui_busy.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QWidget>

namespace taldor {

namespace {

struct CallOutcome {
    std::any result;
    std::exception_ptr error;
};

// Runs the dialog's modal loop until the call has ended (the dialog closes itself then). Should
// the loop be left earlier, events are still processed until the end of the call arrives, so the
// worker's queued reports never wait for a GUI thread that is blocked.
void run_until_call_ended(BusyDialog& dialog, const bool& call_ended) {
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    while (!call_ended) {
        if (dialog.isVisible()) {
            loop.exec(QEventLoop::DialogExec);
        }
        if (!call_ended) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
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
    bool call_ended = false;
    QObject::connect(
        worker, &ApiWorker::finished, &dialog,
        [&dialog, &call_ended] {
            call_ended = true;
            dialog.accept();
        },
        Qt::QueuedConnection);
    QObject::connect(worker, &ApiWorker::finished, thread, &QThread::quit, Qt::QueuedConnection);
    QObject::connect(worker, &ApiWorker::finished, worker, &QObject::deleteLater, Qt::DirectConnection);

    thread->start();
    run_until_call_ended(dialog, call_ended);
    // The queued quit may still be waiting behind the dialog's close in the event queue, which
    // is no longer served once the loop above has ended: ask the worker thread to end here too.
    thread->quit();
    thread->wait();
    delete thread;

    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    return std::move(outcome.result);
}

} // namespace taldor
