/*
 * Installs an update by way of a script, since the files are copied only after the program has
 * ended. install_update_archive() unpacks into the staging folder, picks the folder to copy,
 * writes the script beside the staging folder and starts it detached. The script waits for the
 * given process, copies, deletes the staging folder, starts the program again if the copy worked
 * and a program was given, and deletes itself. On Windows the folders reach the script through its
 * environment, so its text and its variables must come from the same plan.
 */
#include "update/install_helper.h"

#include "common/safe_save.h"
#include "update/archive_unpack.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <stdexcept>

namespace taldor::update {

namespace {

// A value in single quotes for the shell.
QString shell_quoted(const QString& text) {
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so the quoted text is closed, an escaped quote
    // added and the text opened again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString shell_install_helper_text(const InstallHelperPlan& plan) {
    // The multi-argument arg() fills all places in one pass, so a folder name that contains "%1"
    // stays as it is. The script saves the result of the copy before rm replaces $?. It copies
    // "source/." to take hidden files along, and files that the update does not contain stay in
    // the install folder.
    QString text = QStringLiteral("#!/bin/sh\n"
                                  "# Installs an update of the program once it has ended.\n"
                                  "pid=%1\n"
                                  "source=%2\n"
                                  "install=%3\n"
                                  "staging=%4\n"
                                  "restart=%5\n"
                                  "while kill -0 \"$pid\" 2>/dev/null; do sleep 0.2; done\n"
                                  "mkdir -p \"$install\" && cp -Rpf \"$source\"/. \"$install\"/\n"
                                  "copied=$?\n"
                                  "rm -rf \"$staging\"\n"
                                  "if [ \"$copied\" -eq 0 ] && [ -n \"$restart\" ]; then\n"
                                  "    cd \"$install\" && nohup \"$restart\" >/dev/null 2>&1 &\n"
                                  "fi\n"
                                  "rm -f \"$0\"\n"
                                  "exit $copied\n")
                       .arg(QString::number(plan.wait_pid), shell_quoted(plan.source_dir),
                            shell_quoted(plan.install_dir), shell_quoted(plan.staging_dir),
                            shell_quoted(plan.restart_program));
    return text;
}

namespace {

// A path as Windows writes it, whatever system generates the batch file.
QString windows_path(const QString& path) {
    return QString(path).replace(u'/', u'\\');
}

} // namespace

QList<std::pair<QString, QString>> batch_install_helper_environment(const InstallHelperPlan& plan) {
    QList<std::pair<QString, QString>> variables{
        {QStringLiteral("TALDOR_UPDATE_SOURCE"), windows_path(plan.source_dir)},
        {QStringLiteral("TALDOR_UPDATE_INSTALL"), windows_path(plan.install_dir)},
        {QStringLiteral("TALDOR_UPDATE_STAGING"), windows_path(plan.staging_dir)}};
    // batch_install_helper_text() tests the same condition before it adds the line that uses this
    // variable.
    if (!plan.restart_program.isEmpty()) {
        variables.append({QStringLiteral("TALDOR_UPDATE_RESTART"), windows_path(plan.restart_program)});
    }
    return variables;
}

// tasklist reports success even when no process matches, so find looks for the number in its
// output, and "if not errorlevel 1" then means that the program still runs. The result of xcopy is
// saved at once because later commands can change errorlevel.
QString batch_install_helper_text(const InstallHelperPlan& plan) {
    // ASCII only: the folders come in the environment (batch_install_helper_environment).
    QString text =
        QStringLiteral(
            "@echo off\r\n"
            "rem Installs an update of the program once it has ended. The program\r\n"
            "rem passes the folders in TALDOR_UPDATE_* variables.\r\n"
            ":wait\r\n"
            "tasklist /FI \"PID eq %1\" /NH 2>NUL | find \" %1 \" >NUL\r\n"
            "if not errorlevel 1 (\r\n"
            "    timeout /t 1 /nobreak >NUL\r\n"
            "    goto wait\r\n"
            ")\r\n"
            "xcopy \"%TALDOR_UPDATE_SOURCE%\\*\" \"%TALDOR_UPDATE_INSTALL%\\\" /E /I /Y /Q /H /R >NUL\r\n"
            "set copied=%errorlevel%\r\n"
            "rmdir /S /Q \"%TALDOR_UPDATE_STAGING%\"\r\n")
            .arg(QString::number(plan.wait_pid));
    if (!plan.restart_program.isEmpty()) {
        text += QStringLiteral("if \"%copied%\"==\"0\" start \"\" /D \"%TALDOR_UPDATE_INSTALL%\" "
                               "\"%TALDOR_UPDATE_RESTART%\"\r\n");
    }
    // (goto) ends the batch run first, so cmd.exe does not look for a next line in the file that
    // del has just removed.
    text += QStringLiteral("(goto) 2>NUL & del \"%~f0\"\r\n");
    return text;
}

QString install_helper_text(const InstallHelperPlan& plan) {
#ifdef Q_OS_WIN
    return batch_install_helper_text(plan);
#else
    return shell_install_helper_text(plan);
#endif
}

QString write_install_helper(const InstallHelperPlan& plan) {
    const QFileInfo staging(plan.staging_dir);
#ifdef Q_OS_WIN
    const QString suffix = QStringLiteral(".bat");
#else
    const QString suffix = QStringLiteral(".sh");
#endif
    // For the folder /u/staging the script is /u/install-staging.sh: outside the staging folder,
    // because the script deletes that folder while it runs.
    const QString path =
        staging.absoluteDir().filePath(QStringLiteral("install-") + staging.fileName() + suffix);
    const QString error = save_file_atomically(path, install_helper_text(plan).toUtf8());
    if (!error.isEmpty()) {
        throw std::runtime_error(QStringLiteral("Не удалось записать %1: %2").arg(path, error).toStdString());
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void start_install_helper(const QString& helper_path, const InstallHelperPlan& plan) {
    QProcess helper;
#ifdef Q_OS_WIN
    // The variables are added to the current environment; on their own they would leave cmd.exe
    // without the PATH through which it finds tasklist and xcopy.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : batch_install_helper_environment(plan)) {
        environment.insert(name, value);
    }
    helper.setProcessEnvironment(environment);
    helper.setProgram(QStringLiteral("cmd.exe"));
    helper.setArguments({QStringLiteral("/C"), QDir::toNativeSeparators(helper_path)});
#else
    Q_UNUSED(plan);
    helper.setProgram(QStringLiteral("/bin/sh"));
    helper.setArguments({helper_path});
#endif
    // Detached, so that the helper outlives this process, whose end it waits for.
    const bool started = helper.startDetached();
    if (!started) {
        throw std::runtime_error(
            QStringLiteral("Не удалось запустить установку: %1").arg(helper_path).toStdString());
    }
}

QString unpacked_program_folder(const QString& unpacked_dir) {
    const QFileInfoList entries =
        QDir(unpacked_dir)
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // An archive may wrap the program in one top folder: if it holds only taldor/, the contents of
    // that folder are copied, not the folder itself. Hidden entries count too, so a hidden file
    // beside it makes the whole unpacked folder the source.
    if (entries.size() == 1 && entries.first().isDir() && !entries.first().isSymLink()) {
        return entries.first().absoluteFilePath();
    }
    return unpacked_dir;
}

void install_update_archive(const QString& archive_path, const QString& install_dir,
                            const QString& staging_dir, qint64 wait_pid, const QString& restart_program) {
    // Files left from an earlier attempt would otherwise be copied into the program folder with
    // the new ones.
    QDir(staging_dir).removeRecursively();
    unpack_update_archive(archive_path, staging_dir);
    InstallHelperPlan plan;
    plan.wait_pid = wait_pid;
    plan.source_dir = unpacked_program_folder(staging_dir);
    plan.install_dir = install_dir;
    plan.staging_dir = staging_dir;
    plan.restart_program = restart_program;
    // Returns while the helper is still waiting: the copy starts only when the process wait_pid
    // has ended, which is left to the caller.
    start_install_helper(write_install_helper(plan), plan);
}

} // namespace taldor::update
