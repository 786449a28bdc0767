/*
 * Gives fuzz harnesses a file at a fixed path in one temporary folder per process, each input
 * overwriting the last, and aborts when the folder or file cannot be made.
 */
#include "fuzz_input_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace taldor::fuzz {

const QString& scratch_folder() {
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/taldor-fuzz-XXXXXX"));
    static const QString path = folder.path();
    if (!folder.isValid()) {
        std::abort();
    }
    return path;
}

QString write_input_file(const QString& name, const std::uint8_t* data, std::size_t size) {
    const QString path = scratch_folder() + QLatin1Char('/') + name;
    QFile file(path);
    // A short write counts as a failure too, or the reader would run on a truncated input.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size)) {
        std::abort(); // the harness cannot do its work: no finding of the code under test
    }
    return path;
}

} // namespace taldor::fuzz
