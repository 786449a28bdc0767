/*
 * Checks the start-up steps around versioned executables: recognising their names, handing over to
 * the stable executable, deleting old versions on request or by scanning the folder, and logging
 * exceptions instead of letting them end the program. The file tests work on empty files in
 * temporary folders, and the waiting is replaced by a function that only adds up milliseconds. The
 * hand-over passes the versioned file's path in a --cleanup-path argument, which the cleanup later
 * parses, checks and acts on.
 */
#include "app/startup.h"
#include "app/taldor_application.h"
#include "common/logging.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using namespace taldor;
using taldor::testing::TempFolder;

namespace {

// Adds the suffix on Windows only, so the same names can be used in the tests on each platform.
QString exe(const QString& stem) {
#if defined(Q_OS_WIN)
    return stem + QStringLiteral(".exe");
#else
    return stem;
#endif
}

// Creates an empty file, or empties an existing one. A failed QVERIFY here marks the test as
// failed but returns only from this helper, so the caller goes on.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Throws for the User event alone; other events take the normal path, so the object can be created
// and destroyed as usual.
class ThrowingObject : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::logic_error("handler failed");
        }
        return QObject::event(event);
    }
};

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void versionedNamesIgnoreCase_data();
    void versionedNamesIgnoreCase();
    void handOffStartsTheStableExecutable();
    void noHandOffWithoutStableExecutable();
    void cleanupArgumentParsing_data();
    void cleanupArgumentParsing();
    void cleanupDeletesOnlyOldVersionsInTheProgramFolder();
    void cleanupWithEmptyValueDoesNotWait();
    void folderScanKeepsTheRunningExecutable();
    void exceptionInEventHandlerIsLoggedAndLoopGoesOn();
    void tolerantStepLogsWhatItCaught_data();
    void tolerantStepLogsWhatItCaught();
};

void StartupTest::versionedNamesIgnoreCase_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("versioned");
    QTest::newRow("lower") << exe(QStringLiteral("taldor-0.17.0")) << true;
    // The whole name is upper-cased, so on Windows the suffix is in capitals as well.
    QTest::newRow("capitals") << exe(QStringLiteral("TALDOR-0.17.0")).toUpper() << true;
    QTest::newRow("stable") << exe(QStringLiteral("taldor")) << false;
    QTest::newRow("prefix only") << QStringLiteral("taldor-") << false;
    QTest::newRow("other program") << exe(QStringLiteral("kolvex-local")) << false;
    // Shares the "taldor-" prefix but has no version after it. Taking it for an old version would
    // let the folder scan delete it.
    QTest::newRow("workbook reader") << exe(QStringLiteral("taldor-xls-reader")) << false;
    QTest::newRow("workbook reader, capitals") << exe(QStringLiteral("Taldor-XLS-Reader")) << false;
    QTest::newRow("log file") << QStringLiteral("log.txt") << false;
}

void StartupTest::versionedNamesIgnoreCase() {
    QFETCH(QString, name);
    QFETCH(bool, versioned);
    QCOMPARE(is_versioned_executable_name(name), versioned);
}

void StartupTest::handOffStartsTheStableExecutable() {
    TempFolder folder;
    touch(folder.file(exe(QStringLiteral("taldor"))));
    const QString versioned = folder.file(exe(QStringLiteral("TALDOR-0.17.0")).toUpper());
    touch(versioned);
    // Only a plan comes back and nothing is started, which is why empty files will do as
    // executables.
    const std::optional<HandOff> plan =
        plan_hand_off(versioned, {QStringLiteral("--flag"), QStringLiteral("x")});
    QVERIFY(plan.has_value());
    QCOMPARE(QFileInfo(plan->program).fileName(), exe(QStringLiteral("taldor")));
    // Both sides are made canonical, since the temporary folder may be reached through a symbolic
    // link and the plain paths could then differ.
    QCOMPARE(QDir(plan->working_directory).canonicalPath(), QDir(folder.path()).canonicalPath());
    // The two given arguments come first and unchanged, followed by the added cleanup argument, so
    // that the started program can delete the file that launched it.
    QCOMPARE(plan->arguments.size(), 3);
    QCOMPARE(plan->arguments.mid(0, 2), QStringList({QStringLiteral("--flag"), QStringLiteral("x")}));
    QCOMPARE(cleanup_path_argument(plan->arguments),
             QDir::toNativeSeparators(QFileInfo(versioned).canonicalFilePath()));
}

// Two reasons for no plan: the versioned executable has no stable one beside it, or the running
// executable is the stable one, which would otherwise hand over to itself.
void StartupTest::noHandOffWithoutStableExecutable() {
    TempFolder folder;
    const QString versioned = folder.file(exe(QStringLiteral("taldor-0.17.0")));
    touch(versioned);
    QVERIFY(!plan_hand_off(versioned, {}).has_value());
    touch(folder.file(exe(QStringLiteral("taldor"))));
    QVERIFY(!plan_hand_off(folder.file(exe(QStringLiteral("taldor"))), {}).has_value());
}

void StartupTest::cleanupArgumentParsing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("value");
    QTest::newRow("none") << QStringList{QStringLiteral("--other")} << QString();
    QTest::newRow("empty") << QStringList{QStringLiteral("--cleanup-path=")} << QString();
    // Blanks and quotes around the value are stripped, so this one, two blanks, a pair of quotes
    // and a blank, is as good as empty.
    QTest::newRow("blanks and quotes") << QStringList{QStringLiteral("--cleanup-path=  \"\" ")} << QString();
    QTest::newRow("quoted") << QStringList{QStringLiteral("--cleanup-path=\"/p/taldor-1\"")}
                            << QStringLiteral("/p/taldor-1");
    QTest::newRow("first of two") << QStringList{QStringLiteral("--cleanup-path=/a/taldor-1"),
                                                 QStringLiteral("--cleanup-path=/b/taldor-2")}
                                  << QStringLiteral("/a/taldor-1");
    // Only the first "=" separates name and value; later ones belong to the path.
    QTest::newRow("value with equals")
        << QStringList{QStringLiteral("--cleanup-path=/a=b/taldor-1")} << QStringLiteral("/a=b/taldor-1");
}

void StartupTest::cleanupArgumentParsing() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, value);
    QCOMPARE(cleanup_path_argument(arguments), value);
}

// A request is refused when the file is not a versioned executable, lies in another folder, or is
// the running program. Only then comes the accepted request for the old version, so the waiting
// time can be compared before and after it.
void StartupTest::cleanupDeletesOnlyOldVersionsInTheProgramFolder() {
    TempFolder program;
    TempFolder elsewhere;
    const QString running = program.file(exe(QStringLiteral("taldor")));
    touch(running);
    const QString old_version = program.file(exe(QStringLiteral("taldor-0.15.0")));
    const QString config = program.file(QStringLiteral("config.ini"));
    const QString foreign = elsewhere.file(exe(QStringLiteral("taldor-0.15.0")));
    for (const QString& path : {old_version, config, foreign}) {
        touch(path);
    }
    // The total stands in for real waiting. It shows both that a refused request does not wait and
    // how long an accepted one does.
    int waited = 0;
    const SleepFunction sleep = [&waited](int ms) { waited += ms; };

    QVERIFY(
        !run_cleanup_request({QStringLiteral("--cleanup-path=") + config}, program.path(), running, sleep));
    // The file has the same name as the old version that is deleted below; only its folder
    // differs.
    QVERIFY(
        !run_cleanup_request({QStringLiteral("--cleanup-path=") + foreign}, program.path(), running, sleep));
    QVERIFY(
        !run_cleanup_request({QStringLiteral("--cleanup-path=") + running}, program.path(), running, sleep));
    // The text starts with the program folder, but ".." leads out of it: from sub back to the
    // folder, up to its parent, then into x. Comparing the beginnings of the paths would not be
    // enough.
    QVERIFY(!run_cleanup_request({QStringLiteral("--cleanup-path=") + program.path() +
                                  QStringLiteral("/sub/../../x/") + exe(QStringLiteral("taldor-1"))},
                                 program.path(), running, sleep));
    QCOMPARE(waited, 0);
    QVERIFY(QFile::exists(config) && QFile::exists(foreign) && QFile::exists(running));

    // The value is quoted, so this also covers stripping the quotes before the path is used.
    QVERIFY(run_cleanup_request({QStringLiteral("--cleanup-path=\"") + old_version + QStringLiteral("\"")},
                                program.path(), running, sleep));
    QCOMPARE(waited, 500);
    QVERIFY(!QFile::exists(old_version));
    // a file that is already gone is no error
    QVERIFY(!run_cleanup_request({QStringLiteral("--cleanup-path=") + old_version}, program.path(), running,
                                 sleep));
}

void StartupTest::cleanupWithEmptyValueDoesNotWait() {
    int waited = 0;
    // The value is a blank, a quote, a blank and a quote in turn, which strips down to nothing, so
    // the request ends before the wait.
    QVERIFY(!run_cleanup_request({QStringLiteral("--cleanup-path= \" ")}, QDir::tempPath(), QString(),
                                 [&waited](int ms) { waited += ms; }));
    QCOMPARE(waited, 0);
}

void StartupTest::folderScanKeepsTheRunningExecutable() {
    TempFolder folder;
    // The running file has a versioned name itself, so only the comparison with the running path
    // keeps it from being deleted.
    const QString running = folder.file(exe(QStringLiteral("taldor-0.17.0")));
    const QStringList others = {folder.file(exe(QStringLiteral("taldor-0.15.0"))),
                                folder.file(exe(QStringLiteral("Taldor-0.16.0")))};
    const QString stable = folder.file(exe(QStringLiteral("taldor")));
    const QString log_file = folder.file(QStringLiteral("log.txt"));
    const QString reader = folder.file(exe(QStringLiteral("taldor-xls-reader")));
    touch(running);
    touch(stable);
    touch(log_file);
    touch(reader);
    for (const QString& path : others) {
        touch(path);
    }
    // The result counts the deleted files: 0.15.0 and the capitalised 0.16.0. The running file,
    // the stable one, the log and the workbook reader stay.
    QCOMPARE(delete_old_versioned_executables(folder.path(), running), 2);
    QVERIFY(QFile::exists(running) && QFile::exists(stable) && QFile::exists(log_file) &&
            QFile::exists(reader));
    for (const QString& path : others) {
        QVERIFY(!QFile::exists(path));
    }
}

void StartupTest::exceptionInEventHandlerIsLoggedAndLoopGoesOn() {
    auto* app = qobject_cast<TaldorApplication*>(QCoreApplication::instance());
    // The exception is caught by the program's own application class, so under another application
    // object the test would have nothing to check.
    if (app == nullptr) {
        QSKIP("needs the program's application object");
    }
    TempFolder folder;
    setup_logging(folder.file(QStringLiteral("log.txt")));
    ThrowingObject target;
    // The event queue takes ownership of the event and delivers it once the loop runs, inside
    // QTRY_VERIFY. The timer also needs that loop, so the flag is set only if the exception did
    // not break out of it.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    bool loop_went_on = false;
    QTimer::singleShot(0, [&loop_went_on] { loop_went_on = true; });
    QTRY_VERIFY(loop_went_on);
    // Logging is shut down before the file is read and before the temporary folder is removed at
    // the end of the function.
    shutdown_logging();
    const QString text = QString::fromUtf8(folder.read(QStringLiteral("log.txt")));
    QVERIFY2(text.contains(QStringLiteral("[ERROR] Uncaught exception\nstd::logic_error: handler failed")),
             qPrintable(text));
}

void StartupTest::tolerantStepLogsWhatItCaught_data() {
    QTest::addColumn<int>("thrown"); // 0 nothing, 1 a standard error, 2 something else
    QTest::addColumn<QString>("logged");
    QTest::newRow("nothing thrown") << 0 << QString();
    QTest::newRow("standard error")
        << 1
        << QStringLiteral("[ERROR] Deleting old versioned executables failed\nstd::runtime_error: disk gone");
    // A thrown int has no message, so the log names its type alone.
    QTest::newRow("anything else") << 2
                                   << QStringLiteral(
                                          "[ERROR] Deleting old versioned executables failed\nint");
}

void StartupTest::tolerantStepLogsWhatItCaught() {
    QFETCH(int, thrown);
    QFETCH(QString, logged);
    TempFolder folder;
    setup_logging(folder.file(QStringLiteral("log.txt")));
    // The step returns true only when nothing was thrown; for both kinds of exception it logs the
    // given title and returns false instead of passing the exception on.
    const bool ended_normally =
        run_tolerant_step(QStringLiteral("Deleting old versioned executables"), [thrown] {
            if (thrown == 1) {
                throw std::runtime_error("disk gone");
            }
            if (thrown == 2) {
                throw 42;
            }
        });
    shutdown_logging();
    QCOMPARE(ended_normally, thrown == 0);
    const QString text = QString::fromUtf8(folder.read(QStringLiteral("log.txt")));
    if (logged.isEmpty()) {
        // A step that succeeds must leave no trace, so the log has to be empty, not merely free of
        // errors.
        QVERIFY2(text.isEmpty(), qPrintable(text));
    } else {
        QVERIFY2(text.contains(logged), qPrintable(text));
    }
}

TALDOR_REGISTER_TEST(StartupTest);
#include "startup_test.moc"
