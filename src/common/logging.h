#pragma once

#include <QString>
#include <QStringList>
#include <exception>

namespace taldor {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// The program's one named logger, "taldor_gui". Lines below INFO are dropped. Every line is
// written whole under a lock, so lines from worker threads never interleave.
class Logger {
public:
    static Logger& instance();

    QString name() const { return QStringLiteral("taldor_gui"); }
    LogLevel level() const;

    void log(LogLevel level, const QString& message);
    void debug(const QString& message) { log(LogLevel::Debug, message); }
    void info(const QString& message) { log(LogLevel::Info, message); }
    void warning(const QString& message) { log(LogLevel::Warning, message); }
    void error(const QString& message) { log(LogLevel::Error, message); }
    void critical(const QString& message) { log(LogLevel::Critical, message); }

    // Logs `message` at ERROR followed by the error's type, message and, where the platform
    // offers one, the stack trace of the place where it was caught.
    void exception(const QString& message, std::exception_ptr error);

private:
    Logger() = default;
};

Logger& log();

// Sets up the log: attaches one file writer for `log_path` to the root (reusing one already
// attached for the same path), sets the threshold to INFO and routes Qt's own messages into
// the log (warnings and worse at WARNING, qInfo at INFO). Returns the program's logger.
Logger& setup_logging(const QString& log_path);

// Detaches every file writer; for tests that set up logging in temporary folders.
void shutdown_logging();

// "2026-12-14 05:44:35,123 [INFO] message"
QString format_log_line(LogLevel level, const QString& message);
QString level_name(LogLevel level);

// Prints to standard output and logs the same text at INFO (the items joined by single
// blanks; an empty text is printed but not logged).
void console_print(const QStringList& items);

// Logs an error that nothing handled: "Uncaught exception" with its details at ERROR.
void log_uncaught_exception(std::exception_ptr error);

// Installs the hook that logs an error escaping start-up before the process ends.
void install_uncaught_error_hook();

} // namespace taldor
