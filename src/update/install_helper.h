#pragma once

#include <QString>
#include <QStringList>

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

// Starts the helper as a process of its own that outlives the program. Throws std::runtime_error.
void start_install_helper(const QString& helper_path);

// The folder inside an unpacked archive that holds the program: the only entry when the archive
// holds one folder, otherwise `unpacked_dir` itself.
QString unpacked_program_folder(const QString& unpacked_dir);

// Installs a downloaded archive: unpacks it into `staging_dir` (emptied first), writes the helper
// and starts it. The program must quit afterwards. Throws std::runtime_error (or
// UpdateArchiveError) and then starts nothing.
void install_update_archive(const QString& archive_path, const QString& install_dir,
                            const QString& staging_dir, qint64 wait_pid, const QString& restart_program);

} // namespace taldor::update
