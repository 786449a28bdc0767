/*
 * Handles the change from a versioned executable, as an update leaves it, to the one with the
 * stable name. plan_hand_off runs in the versioned program and describes how to start the stable
 * one, adding its own path as a cleanup argument. The stable program passes its arguments to
 * run_cleanup_request, which checks that path and removes the file.
 * delete_old_versioned_executables sweeps the folder for other versioned files. The name test and
 * the path comparison are shared by these steps.
 */
#include "startup.h"

#include "common/logging.h"
#include "exchange/legacy_reader_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace taldor {

namespace {

const QString CLEANUP_OPTION = QStringLiteral("--cleanup-path=");
const QString VERSIONED_PREFIX = QStringLiteral("taldor-");

QString executable_suffix() {
#if defined(Q_OS_WIN)
    return QStringLiteral(".exe");
#else
    return QString();
#endif
}

// canonicalFilePath resolves symbolic links but is empty for a path that does not exist; then the
// cleaned absolute path is used.
QString resolved(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

bool same_path(const QString& a, const QString& b) {
#if defined(Q_OS_WIN)
    return resolved(a).compare(resolved(b), Qt::CaseInsensitive) == 0;
#else
    return resolved(a) == resolved(b);
#endif
}

// Removes every leading and trailing `c`, not just one pair.
QString strip_char(QString text, QChar c) {
    while (text.startsWith(c)) {
        text.remove(0, 1);
    }
    while (text.endsWith(c)) {
        text.chop(1);
    }
    return text;
}

} // namespace

QString stable_executable_name() {
    return QStringLiteral("taldor") + executable_suffix();
}

// Case is ignored. On Windows "Taldor-2.exe" matches, while "taldor.exe" lacks the hyphen and is
// the stable name.
bool is_versioned_executable_name(const QString& file_name) {
    const QString lower = file_name.toLower();
    // The legacy workbook reader shares the prefix but belongs to every version.
    if (lower == legacy_reader_file_name().toLower()) {
        return false;
    }
    return lower.startsWith(VERSIONED_PREFIX) && lower.size() > VERSIONED_PREFIX.size() &&
           (executable_suffix().isEmpty() || lower.endsWith(executable_suffix()));
}

std::optional<HandOff> plan_hand_off(const QString& running_executable, const QStringList& arguments) {
    const QFileInfo running(resolved(running_executable));
    if (!is_versioned_executable_name(running.fileName())) {
        return std::nullopt;
    }
    const QString folder = running.absolutePath();
    const QString stable = QDir(folder).filePath(stable_executable_name());
    // Without a stable executable beside it there is nothing to start, so the versioned program
    // carries on itself.
    if (!QFileInfo::exists(stable)) {
        return std::nullopt;
    }
    HandOff hand_off;
    hand_off.program = stable;
    hand_off.arguments = arguments;
    hand_off.arguments.append(CLEANUP_OPTION + QDir::toNativeSeparators(running.absoluteFilePath()));
    hand_off.working_directory = folder;
    return hand_off;
}

QString cleanup_path_argument(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument.startsWith(CLEANUP_OPTION)) {
            // Cuts at the first "=", the one that ends the option, so a path containing "=" stays
            // whole.
            const QString value = argument.mid(argument.indexOf(QLatin1Char('=')) + 1);
            return strip_char(value.trimmed(), QLatin1Char('"'));
        }
    }
    return {};
}

// Accepts only an absolute path to a versioned executable lying directly in the program folder and
// not the one now running. Cleaning comes first, so ".." parts are resolved before the folder is
// compared.
bool is_allowed_cleanup_target(const QString& path, const QString& program_folder,
                               const QString& running_executable) {
    const QFileInfo target(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    if (!target.isAbsolute() || !is_versioned_executable_name(target.fileName())) {
        return false;
    }
    if (!same_path(target.absolutePath(), program_folder)) {
        return false;
    }
    return !same_path(target.absoluteFilePath(), running_executable);
}

bool run_tolerant_step(const QString& what, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (...) {
        // Catches everything, so a failing step is logged and the caller can go on.
        log().exception(what + QStringLiteral(" failed"), std::current_exception());
        return false;
    }
}

bool run_cleanup_request(const QStringList& arguments, const QString& program_folder,
                         const QString& running_executable, const SleepFunction& sleep) {
    const QString path = cleanup_path_argument(arguments);
    if (path.isEmpty()) {
        return false;
    }
    if (!is_allowed_cleanup_target(path, program_folder, running_executable)) {
        log().warning(QStringLiteral("Ignoring --cleanup-path that is not an old program version: ") + path);
        return false;
    }
    // Gives the program that handed off time to exit; Windows does not delete an executable that
    // is still running.
    sleep(500);
    const QString target = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (!QFileInfo::exists(target)) {
        return false;
    }
    return QFile::remove(target);
}

int delete_old_versioned_executables(const QString& folder, const QString& running_executable) {
    int deleted = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (!is_versioned_executable_name(entry.fileName()) ||
            same_path(entry.absoluteFilePath(), running_executable)) {
            continue;
        }
        // A file that cannot be removed is not counted, and the loop moves on to the next.
        if (QFile::remove(entry.absoluteFilePath())) {
            ++deleted;
        }
    }
    return deleted;
}

} // namespace taldor
