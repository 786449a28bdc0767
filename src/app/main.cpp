/*
 * Starts the program in a fixed order. The path of the running executable gives the folder for
 * log.txt and config.ini; logging and the error hook are set up next, so the later steps can rely
 * on them. A hand-off to another executable can end the process before an application object
 * exists, and an update started early can end it before the window is built. Both steps run inside
 * run_tolerant_step and report through a captured flag that stays false unless the step sets it.
 */
#include "app/executable_path.h"
#include "app/main_window.h"
#include "app/program_updates.h"
#include "app/qt_translations.h"
#include "app/startup.h"
#include "app/taldor_application.h"
#include "common/logging.h"
#include "taldor_version.h"
#include "update/default_component.h"
#include "update/update_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

using namespace taldor;

namespace {

#if defined(TALDOR_PACKAGED)
constexpr bool PACKAGED_BUILD = true;
#else
constexpr bool PACKAGED_BUILD = false;
#endif

QStringList arguments_without_program(int argc, char** argv) {
    QStringList arguments;
    // Index 0 is the program itself; with argc 0 or 1 the list stays empty.
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

// Steps before the Qt application exists: hand over from a versioned executable to the stable
// one, or honour a clean-up request. Returns true when this process must end at once.
bool hand_off_or_clean_up(const QString& executable, const QStringList& arguments) {
    bool handed_off = false;
    run_tolerant_step(QStringLiteral("Hand-off or clean-up at start-up"), [&] {
        if (PACKAGED_BUILD) {
            if (const std::optional<HandOff> hand_off = plan_hand_off(executable, arguments)) {
                QProcess::startDetached(hand_off->program, hand_off->arguments, hand_off->working_directory);
                handed_off = true;
                // Leaves only the lambda, so a process that hands off does not also carry out the
                // clean-up request below.
                return;
            }
        }
        run_cleanup_request(arguments, QFileInfo(executable).absolutePath(), executable,
                            [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
    });
    return handed_off;
}

} // namespace

int main(int argc, char** argv) {
    const QString executable = running_executable_path(argc > 0 ? argv[0] : "");
    const QString base_dir = QFileInfo(executable).absolutePath();
    setup_logging(QDir(base_dir).filePath(QStringLiteral("log.txt")));
    install_uncaught_error_hook();

    if (hand_off_or_clean_up(executable, arguments_without_program(argc, argv))) {
        return 0;
    }

    // The application gets no command-line arguments of its own.
    int app_argc = 1;
    // Qt keeps referring to the argument count and array, so both are locals of main that live as
    // long as app.
    char* app_argv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    TaldorApplication app(app_argc, app_argv);

    const QString config_path = QDir(base_dir).filePath(QStringLiteral("config.ini"));
    install_qt_translations(app);
    if (PACKAGED_BUILD) {
        run_tolerant_step(QStringLiteral("Deleting old versioned executables"),
                          [&] { delete_old_versioned_executables(base_dir, executable); });
    }

    // The update check before the window: when it has started an update the program ends here.
    const update::UpdateComponent updates = update::make_default_update_component();
    bool update_started = false;
    run_tolerant_step(QStringLiteral("Early update check"), [&] {
        const update::UpdateCheckContext context =
            program_update_context(updates, [] { QCoreApplication::quit(); });
        update_started = update::early_update_check(config_path, load_updates_config, context);
    });
    // The event loop is not running yet, so QCoreApplication::quit() could not end the program
    // here; the flag does.
    if (update_started) {
        return 0;
    }

    MainWindow window(config_path, ApiTiming::real(), updates);
    window.show();
    app.exec();
    return 0;
}
