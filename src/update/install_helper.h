#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace taldor::update {

// What the installer does once the program has ended.
struct InstallHelperPlan {
    qint64 wait_pid = 0;     // the program's process: the helper waits until it has ended
    QString source_dir;      // the unpacked program folder
    QString install_dir;     // copied over, never emptied first (config.ini, log.txt, backups/
                             // and label files stay)
    QString staging_dir;     // removed after the copy
    QString restart_program; // started again in install_dir afterwards; empty: none
};

// Writes the helper beside `plan.staging_dir` (a shell script, or a batch file on Windows) and
// returns its path. The helper deletes itself when done. Throws std::runtime_error.
QString write_install_helper(const InstallHelperPlan& plan);

// The helper's text for the platform the program runs on, and for each platform.
QString install_helper_text(const InstallHelperPlan& plan);
QString shell_install_helper_text(const InstallHelperPlan& plan);
QString batch_install_helper_text(const InstallHelperPlan& plan);

// The variables the batch file reads its folders from, set by the program for the helper's
// process. cmd.exe reads a batch file in the console's OEM code page, in which a user folder with
// Cyrillic letters cannot be written; the environment reaches it as UTF-16 whatever the code
// page, so the batch file itself stays ASCII.
QList<std::pair<QString, QString>> batch_install_helper_environment(const InstallHelperPlan& plan);

// Starts the helper as a process of its own that outlives the program (on Windows with the
// variables of batch_install_helper_environment). Throws std::runtime_error.
void start_install_helper(const QString& helper_path, const InstallHelperPlan& plan);

// The folder inside an unpacked archive that holds the program: the only entry when the archive
// holds one folder, otherwise `unpacked_dir` itself.
QString unpacked_program_folder(const QString& unpacked_dir);

// Installs a downloaded archive: unpacks it into `staging_dir` (emptied first), writes the helper
// and starts it. The program must quit afterwards. Throws std::runtime_error (or
// UpdateArchiveError) and then starts nothing.
void install_update_archive(const QString& archive_path, const QString& install_dir,
                            const QString& staging_dir, qint64 wait_pid, const QString& restart_program);

} // namespace taldor::update
