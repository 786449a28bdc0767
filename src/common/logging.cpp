/*
 * Builds stamped log lines and appends them to each attached file. Logger holds no data of its
 * own: its calls meet in Logger::log, which applies the threshold and passes the line to
 * write_line, while writers, threshold and the Qt handler's state live in one shared LogState.
 * Lines logged before setup_logging attaches a writer, or after shutdown_logging, reach no file.
 * Qt's messages and uncaught errors take the same path.
 */
#include "logging.h"

#include "error_details.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace taldor {

namespace {

struct FileWriter {
    QString path;
    std::unique_ptr<QFile> file;
};

struct LogState {
    std::mutex mutex;
    std::vector<FileWriter> writers;
    LogLevel threshold = LogLevel::Info;
    QtMessageHandler previous_handler = nullptr;
    bool handler_installed = false;
};

LogState& state() {
    static LogState* instance = new LogState; // never destroyed: worker threads may log late
    return *instance;
}

QString normalized(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void write_line(const QString& line) {
    LogState& s = state();
    // The bytes are built before the lock is taken, so other threads wait only for the writing
    // itself.
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::lock_guard lock(s.mutex);
    for (FileWriter& writer : s.writers) {
        if (writer.file && writer.file->isOpen()) {
            writer.file->write(bytes);
            // Flushing after each line keeps it from being lost in QFile's buffer when the process
            // ends abruptly.
            writer.file->flush();
        }
    }
}

// Qt's own messages go into the log instead of the console.
void qt_message_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    switch (type) {
    case QtDebugMsg:
        log().debug(message);
        break;
    case QtInfoMsg:
        log().info(message);
        break;
    case QtWarningMsg:
    case QtCriticalMsg:
    // Qt itself ends the process after a fatal message once this handler returns, so here it only
    // needs logging.
    case QtFatalMsg:
        log().warning(message);
        break;
    }
}

} // namespace

QString level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return QStringLiteral("DEBUG");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    case LogLevel::Critical:
        return QStringLiteral("CRITICAL");
    }
    return QStringLiteral("INFO");
}

QString format_log_line(LogLevel level, const QString& message) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
    return stamp + QStringLiteral(" [") + level_name(level) + QStringLiteral("] ") + message;
}

Logger& Logger::instance() {
    static Logger logger;
    return logger;
}

Logger& log() {
    return Logger::instance();
}

LogLevel Logger::level() const {
    return state().threshold;
}

void Logger::log(LogLevel level, const QString& message) {
    // The enum's numbers give the order: Debug (10) is below Info (20) and is dropped, Warning
    // (30) passes.
    if (static_cast<int>(level) < static_cast<int>(state().threshold)) {
        return;
    }
    write_line(format_log_line(level, message));
}

void Logger::exception(const QString& message, std::exception_ptr error) {
    const ErrorDetails details = describe_error(error);
    QString text = message + QStringLiteral("\n") + details.type + QStringLiteral(": ") + details.message;
    // The trace shows the stack at this call, where the error was caught; the frames between the
    // throw and the catch are already unwound.
    const QString trace = current_stack_trace();
    if (!trace.isEmpty()) {
        text += QStringLiteral("\nStack trace:\n") + trace;
    }
    log(LogLevel::Error, text);
}

Logger& setup_logging(const QString& log_path) {
    LogState& s = state();
    {
        std::lock_guard lock(s.mutex);
        // Comparing normalized paths lets two spellings of one file, such as "logs/../a.log" and
        // "a.log", share a writer; otherwise each line would land in the file twice.
        const QString target = normalized(log_path);
        bool attached = false;
        for (const FileWriter& writer : s.writers) {
            attached = attached || writer.path == target;
        }
        if (!attached) {
            auto file = std::make_unique<QFile>(target);
            // A log that cannot be opened (read-only folder) leaves the writer silent.
            file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
            s.writers.push_back({target, std::move(file)});
        }
        s.threshold = LogLevel::Info;
        // Installed once per process: a second installation would record qt_message_handler as its
        // own predecessor.
        if (!s.handler_installed) {
            s.previous_handler = qInstallMessageHandler(qt_message_handler);
            s.handler_installed = true;
        }
    }
    return Logger::instance();
}

void shutdown_logging() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // Destroying the QFile objects closes the files. The Qt handler stays installed, and a later
    // setup_logging attaches a new writer without installing it again.
    s.writers.clear();
}

void console_print(const QStringList& items) {
    const QString text = items.join(QLatin1Char(' '));
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    if (!text.isEmpty()) {
        log().info(text);
    }
}

void log_uncaught_exception(std::exception_ptr error) {
    log().exception(QStringLiteral("Uncaught exception"), error);
}

void install_uncaught_error_hook() {
    // Static because a terminate handler is a plain function pointer, so the lambda cannot capture
    // anything.
    static std::terminate_handler previous = nullptr;
    previous = std::set_terminate([] {
        if (std::exception_ptr error = std::current_exception()) {
            log_uncaught_exception(error);
        }
        if (previous) {
            previous();
        }
        // A terminate handler must not return; this covers a missing previous handler as well as
        // one that comes back.
        std::abort();
    });
}

} // namespace taldor
