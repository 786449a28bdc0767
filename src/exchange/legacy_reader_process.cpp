/*
 * Runs the reader program on a workbook and turns its standard output into a sheet. The child gets
 * a memory limit before it starts; collect_answer then gathers its output under the time and size
 * limits, and the exit status and code are checked before the answer is decoded. Failures on this
 * path leave as WorkbookError, built by not_read or by the decoder. The program path is a
 * process-wide setting that falls back to the application's directory.
 */
#include "legacy_reader_process.h"

#include "exchange/child_memory_limit.h"
#include "exchange/legacy_sheet_message.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <algorithm>
#include <limits>

namespace taldor {

namespace {

// Returned by reference, so the getter and the setter share this one string.
QString& chosen_program() {
    static QString program;
    return program;
}

[[noreturn]] void not_read(const std::string& reason) {
    throw WorkbookError("the workbook could not be read: " + reason);
}

// Stops the child at once and waits for its end, so no process outlives the reading.
void stop(QProcess& process) {
    process.kill();
    // -1 waits without a time limit, which is acceptable because the child has just been killed.
    process.waitForFinished(-1);
}

// Never negative, since QProcess takes a negative wait as "no limit"; an expired deadline gives 0.
int remaining_ms(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

// "20 s", or "300 ms" for a time of no whole seconds.
std::string duration_text(std::chrono::milliseconds time) {
    // 1500 ms stays "1500 ms", because dividing would drop the half second.
    if (time.count() % 1000 == 0) {
        return std::to_string(time.count() / 1000) + " s";
    }
    return std::to_string(time.count()) + " ms";
}

// The child's whole standard output, read while it runs; stops it beyond the limits.
QByteArray collect_answer(QProcess& process, const LegacyReaderLimits& limits) {
    QByteArray answer;
    const QDeadlineTimer deadline(limits.time);
    while (true) {
        // Sampled before the read: when the child ends during a pass, one more pass runs and
        // collects what it wrote last. Testing the state after the read could lose that output.
        const bool running = process.state() != QProcess::NotRunning;
        if (running && !process.waitForReadyRead(remaining_ms(deadline))) {
            // Nothing more to read: the child ended, closed its output or ran out of time.
            process.waitForFinished(remaining_ms(deadline));
        }
        answer += process.readAllStandardOutput();
        // Checked after each read, so an endless answer is stopped while it grows and not once it
        // is complete.
        if (static_cast<std::uint64_t>(answer.size()) > limits.answer_bytes) {
            stop(process);
            not_read("the reader's answer is larger than " + std::to_string(limits.answer_bytes >> 20) +
                     " MiB");
        }
        if (!running) {
            return answer;
        }
        // A child that has ended by now is not refused for time; the next pass returns its answer.
        if (deadline.hasExpired() && process.state() != QProcess::NotRunning) {
            stop(process);
            not_read("the reader took longer than " + duration_text(limits.time) + " and was stopped");
        }
    }
}

} // namespace

QString legacy_reader_file_name() {
#if defined(Q_OS_WIN)
    return QStringLiteral("taldor-xls-reader.exe");
#else
    return QStringLiteral("taldor-xls-reader");
#endif
}

QString legacy_reader_program() {
    if (!chosen_program().isEmpty()) {
        return chosen_program();
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(legacy_reader_file_name());
}

void set_legacy_reader_program(const QString& program) {
    chosen_program() = program;
}

SheetTable read_legacy_first_sheet_in_child(const QString& path, const QString& program,
                                            const LegacyReaderLimits& limits) {
    QProcess process;
    process.setProgram(program);
    process.setArguments({QDir::toNativeSeparators(path)});
    // The child finds its input at end of file at once and cannot wait for input from this
    // process.
    process.setStandardInputFile(QProcess::nullDevice());
    // The child's error output goes to this process's own, so it cannot mix with the answer on
    // standard output.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    limit_child_memory(process, limits.memory_bytes);
    process.start(QIODevice::ReadOnly);
    // The time limit does not cover the start, since the deadline is set in collect_answer.
    if (!process.waitForStarted(-1)) {
        not_read("the reader program could not be started (" + process.errorString().toStdString() + ")");
    }
    const QByteArray answer = collect_answer(process, limits);
    // Comes before the exit code, which has a meaning only after a normal exit.
    if (process.exitStatus() == QProcess::CrashExit) {
        not_read("the reader stopped unexpectedly, perhaps out of memory");
    }
    if (process.exitCode() != 0) {
        not_read("the reader ended with code " + std::to_string(process.exitCode()));
    }
    // A refusal sent by the child is thrown from here, so the child must exit with code 0 for its
    // text to get through.
    return decode_legacy_answer(answer);
}

} // namespace taldor
