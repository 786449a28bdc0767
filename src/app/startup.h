#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace taldor {

// File names of the program's executables: "taldor.exe" and versioned "taldor-*.exe" on
// Windows, the same names without the extension elsewhere. The program's legacy workbook reader,
// "taldor-xls-reader.exe", is not a versioned executable.
QString stable_executable_name();
bool is_versioned_executable_name(const QString& file_name);

struct HandOff {
    QString program;           // the stable executable to start
    QStringList arguments;     // this process's arguments plus "--cleanup-path=<versioned exe>"
    QString working_directory; // the program folder
};

// When `running_executable` is a versioned executable and the stable one sits in the same
// folder, the process to start instead of this one; otherwise nothing.
std::optional<HandOff> plan_hand_off(const QString& running_executable, const QStringList& arguments);

// The value of the first "--cleanup-path=" argument: the text after the first "=", blanks
// and then double quotes removed from both ends. Empty when there is none.
QString cleanup_path_argument(const QStringList& arguments);

// A clean-up request may only delete a versioned executable (other than the running one)
// in the program folder; anything else on the command line is refused.
bool is_allowed_cleanup_target(const QString& path, const QString& program_folder,
                               const QString& running_executable);

// Runs a start-up step that must never stop start-up: whatever it throws is logged ("`what`
// failed" with the error's details) and swallowed. False when the step failed.
bool run_tolerant_step(const QString& what, const std::function<void()>& step);

using SleepFunction = std::function<void(int milliseconds)>;

// Honours the first "--cleanup-path=" argument: waits 0.5 s and deletes the file when it is an
// allowed target (a missing file is no error); logs and ignores any other path. Returns whether
// a file was deleted.
bool run_cleanup_request(const QStringList& arguments, const QString& program_folder,
                         const QString& running_executable, const SleepFunction& sleep);

// Deletes every versioned executable in `folder` except the running one; errors on single files
// are ignored. Returns the number of files deleted.
int delete_old_versioned_executables(const QString& folder, const QString& running_executable);

} // namespace taldor
