/*
 * Asks the operating system for the path of the running program and falls back to argv0 when the
 * query fails.
 */
#include "executable_path.h"

#include <QDir>
#include <QFileInfo>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <mach-o/dyld.h>
#endif

namespace taldor {

QString running_executable_path(const char* argv0) {
#if defined(Q_OS_WIN)
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    // GetModuleFileNameW returns 0 on failure and the buffer size when the path was cut, so both
    // are excluded.
    if (length > 0 && length < std::size(buffer)) {
        return QDir::cleanPath(QString::fromWCharArray(buffer, static_cast<int>(length)));
    }
#elif defined(Q_OS_MACOS)
    char buffer[4096];
    uint32_t size = sizeof buffer;
    // A nonzero result means that the buffer is too small for the path.
    if (_NSGetExecutablePath(buffer, &size) == 0) {
        return QFileInfo(QString::fromUtf8(buffer)).canonicalFilePath();
    }
#else
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!target.isEmpty()) {
        return target;
    }
#endif
    // A relative argv0 is resolved against the current directory, so call this before anything
    // changes that directory.
    return QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
}

} // namespace taldor
