/*
 * Checks that call_api_blocking() runs a function on another thread behind a modal BusyDialog, and
 * brings its result or its exception back to the caller. The dialog may only be touched on the GUI
 * thread, so the function under test queues a snapshot there and waits for it. Queued calls run in
 * order, so a snapshot shows the effect of the progress reports made before it. The snapshots are
 * collected on the worker and compared after the call has returned.
 */
#include "service/blocking_call.h"
#include "service/ui_busy.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace taldor;

namespace {

// A copy of what the dialog showed, which the worker can keep without touching the widget. The
// numbers start at -1 so that a missing dialog is not mistaken for the busy indicator, whose range
// is 0 to 0.
struct DialogState {
    bool observed = false; // false: the GUI thread did not answer in time
    int value = -1;
    int minimum = -1;
    int maximum = -1;
    QString label;
    QString title;
    bool modal = false;
};

// How long the worker waits for the GUI thread before it gives up on an observation.
constexpr int GUI_THREAD_WAIT_MS = 10000;

// Must run on the GUI thread. With no BusyDialog in front, observed is still true while modal
// stays false, which tells a closed dialog from a GUI thread that did not answer.
DialogState busy_dialog_state() {
    DialogState state;
    state.observed = true;
    if (auto* dialog = qobject_cast<BusyDialog*>(QApplication::activeModalWidget())) {
        state.value = dialog->value();
        state.minimum = dialog->minimum();
        state.maximum = dialog->maximum();
        state.label = dialog->labelText();
        state.title = dialog->windowTitle();
        state.modal = dialog->isVisible() && dialog->windowModality() == Qt::ApplicationModal;
    }
    return state;
}

// From the worker thread: runs `action` on the GUI thread after everything queued before and
// waits for it, but not for ever. False when it did not run in time (it may still run later, so
// it must own what it touches).
bool run_on_gui_thread(std::function<void()> action) {
    // Shared with the queued call, because that call may run after this function has given up; a
    // semaphore on the stack would be gone by then.
    auto done = std::make_shared<QSemaphore>();
    // qApp lives on the GUI thread, so the call is queued there. Used on the GUI thread itself,
    // this function would block the very event loop it waits for and return false after the full
    // wait.
    QMetaObject::invokeMethod(
        qApp,
        [done, action = std::move(action)] {
            action();
            done->release();
        },
        Qt::QueuedConnection);
    return done->tryAcquire(1, GUI_THREAD_WAIT_MS);
}

// From the worker thread: what the busy dialog shows once the GUI thread has handled everything
// queued before.
DialogState observed_from_worker() {
    auto state = std::make_shared<DialogState>();
    if (!run_on_gui_thread([state] { *state = busy_dialog_state(); })) {
        // After a time-out the shared state is not read, since the GUI thread may be writing to it
        // at that moment.
        return DialogState();
    }
    return *state;
}

struct OddFailure {}; // not a std::exception

} // namespace

class BlockingCallTest : public QObject {
    Q_OBJECT

private slots:
    void returnsTheResultAfterShowingTheDialog();
    void rethrowsTheErrorOnTheCallingThreadAfterTheDialogClosed();
    void oddFailuresBecomeOrdinaryErrors();
    void progressReportsDriveTheDialogInOrder();
    void callWithoutProgressKeepsTheBusyIndicator();
    void escapeDoesNotCloseTheDialogWhileTheCallRuns();
    void updateProgressClampsAndSwitchesBack();
};

void BlockingCallTest::returnsTheResultAfterShowingTheDialog() {
    QThread* gui = QThread::currentThread();
    QThread* ran_on = nullptr;
    const int result =
        call_api_blocking(nullptr, QStringLiteral("Loading"), QStringLiteral("Fetching units..."), [&] {
            ran_on = QThread::currentThread();
            return 42;
        });
    QCOMPARE(result, 42);
    // Comparing with the GUI thread proves that the work did not simply run in place. The variable
    // is read only after the call has returned, so the two threads do not use it at the same time.
    QVERIFY(ran_on != nullptr && ran_on != gui);
    QCOMPARE(QApplication::activeModalWidget(), nullptr); // closed again

    DialogState seen;
    // The second call returns a QString where the first returned an int: the result type follows
    // that of the function passed in.
    const QString text =
        call_api_blocking(nullptr, QStringLiteral("Loading"), QStringLiteral("Fetching units..."), [&] {
            seen = observed_from_worker();
            return QStringLiteral("done");
        });
    QCOMPARE(text, QStringLiteral("done"));
    QVERIFY(seen.observed);
    QVERIFY(seen.modal);
    QCOMPARE(seen.title, QStringLiteral("Loading"));
    QCOMPARE(seen.label, QStringLiteral("Fetching units..."));
}

void BlockingCallTest::rethrowsTheErrorOnTheCallingThreadAfterTheDialogClosed() {
    // A type known only to this test. Catching it by that type shows that the original exception
    // object crosses the threads, not just its message in a general error.
    class ServiceDown : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    try {
        call_api_blocking(nullptr, QStringLiteral("Loading"), QStringLiteral("..."),
                          []() -> int { throw ServiceDown("503 Server Error"); });
        QFAIL("the error must reach the caller");
    } catch (const ServiceDown& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("503 Server Error"));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
}

void BlockingCallTest::oddFailuresBecomeOrdinaryErrors() {
    try {
        // A thrown object that is no std::exception has no message to pass on, so the caller gets
        // a std::runtime_error that names the thrown type.
        call_api_blocking(nullptr, QStringLiteral("Loading"), QStringLiteral("..."),
                          [] { throw OddFailure(); });
        QFAIL("the failure must reach the caller");
    } catch (const std::runtime_error& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("OddFailure")), error.what());
    }
}

void BlockingCallTest::progressReportsDriveTheDialogInOrder() {
    std::vector<DialogState> seen;
    call_api_blocking(nullptr, QStringLiteral("Upload"), QStringLiteral("Импорт товаров..."),
                      [&](const ProgressCallback& progress) {
                          // Taken before the first report, so seen[0] is the starting state and
                          // seen[n] the state after report n.
                          seen.push_back(observed_from_worker());
                          progress(0, 3, QStringLiteral("first"));
                          seen.push_back(observed_from_worker());
                          // A report without a text keeps the label of the one before, so seen[2]
                          // still expects first.
                          progress(1, 3);
                          seen.push_back(observed_from_worker());
                          // A count above the total is held at the total: 5 of 3 is shown as 3 of
                          // 3.
                          progress(5, 3, QStringLiteral("third"));
                          seen.push_back(observed_from_worker());
                          // A total of 0 means that the amount is unknown. The range goes back to
                          // 0 to 0, which Qt draws as a busy indicator, and the count of 2 is not
                          // checked.
                          progress(2, 0, QStringLiteral("no total"));
                          seen.push_back(observed_from_worker());
                      });
    QCOMPARE(seen.size(), size_t(5));
    for (const DialogState& state : seen) {
        QVERIFY(state.observed);
    }
    QCOMPARE(seen[0].maximum, 0); // busy indicator before the first report
    QCOMPARE(seen[0].label, QStringLiteral("Импорт товаров..."));
    QCOMPARE(seen[1].value, 0);
    QCOMPARE(seen[1].maximum, 3);
    QCOMPARE(seen[1].label, QStringLiteral("first"));
    QCOMPARE(seen[2].value, 1);
    QCOMPARE(seen[2].maximum, 3);
    QCOMPARE(seen[2].label, QStringLiteral("first"));
    QCOMPARE(seen[3].value, 3);
    QCOMPARE(seen[3].maximum, 3);
    QCOMPARE(seen[3].label, QStringLiteral("third"));
    QCOMPARE(seen[4].maximum, 0);
    QCOMPARE(seen[4].minimum, 0);
    QCOMPARE(seen[4].label, QStringLiteral("no total"));
}

void BlockingCallTest::callWithoutProgressKeepsTheBusyIndicator() {
    std::vector<DialogState> seen;
    call_api_blocking(nullptr, QStringLiteral("Loading"), QStringLiteral("Fetching groups..."), [&] {
        seen.push_back(observed_from_worker());
        // Gives the GUI thread time between the two snapshots, so that a change made without any
        // progress report would show in the second.
        QThread::msleep(50);
        seen.push_back(observed_from_worker());
    });
    QCOMPARE(seen.size(), size_t(2));
    for (const DialogState& state : seen) {
        QVERIFY(state.observed);
        QCOMPARE(state.minimum, 0);
        QCOMPARE(state.maximum, 0);
        QCOMPARE(state.label, QStringLiteral("Fetching groups..."));
    }
}

void BlockingCallTest::escapeDoesNotCloseTheDialogWhileTheCallRuns() {
    bool still_open = false;
    call_api_blocking(nullptr, QStringLiteral("Loading"), QStringLiteral("..."), [&] {
        // Tries both ways a user could close the dialog, on the GUI thread because widgets may not
        // be used elsewhere. The next snapshot is queued after them, so it would already see the
        // dialog gone.
        const bool pressed = run_on_gui_thread([] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                dialog->close();
            }
        });
        // A time-out of either step gives false, so a GUI thread that hangs fails the test instead
        // of passing it.
        still_open = pressed && observed_from_worker().modal;
    });
    QVERIFY(still_open);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void BlockingCallTest::updateProgressClampsAndSwitchesBack() {
    BusyDialog dialog(QStringLiteral("Loading"), nullptr);
    QCOMPARE(dialog.labelText(), QStringLiteral("Пожалуйста, подождите..."));
    QCOMPARE(dialog.maximum(), 0);
    // Drives the dialog directly, with no worker. A count of -4 is raised to 0, and a null text
    // leaves the default label in place.
    dialog.update_progress(-4, 10, QString());
    QCOMPARE(dialog.value(), 0);
    QCOMPARE(dialog.maximum(), 10);
    QCOMPARE(dialog.labelText(), QStringLiteral("Пожалуйста, подождите..."));
    // A negative total is treated like 0: the range falls back to 0 to 0 after having been 10, and
    // the 7 has no range to count in.
    dialog.update_progress(7, -1, QStringLiteral("waiting"));
    QCOMPARE(dialog.maximum(), 0);
    QCOMPARE(dialog.labelText(), QStringLiteral("waiting"));
}

TALDOR_REGISTER_TEST(BlockingCallTest);
#include "blocking_call_test.moc"
