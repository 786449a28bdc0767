#include "child_memory_limit.h"

#include <QProcessEnvironment>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TALDOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALDOR_ADDRESS_SANITIZER 1
#endif
#endif

namespace taldor {

#if defined(TALDOR_ADDRESS_SANITIZER)

// The child's sanitizer options: the caller's, then the sanitizer's own limits (in MiB, at least
// one): its resident size, checked a few times a second, and any single allocation, which fails.
// Leaks are not reported there: the child ends right after reading, which frees whatever the
// library it runs has lost, and a leak report would turn every answer into a failure.
void limit_child_memory(QProcess& process, quint64 bytes) {
    QProcessEnvironment environment = process.processEnvironment();
    if (environment.isEmpty()) {
        environment = QProcessEnvironment::systemEnvironment();
    }
    const quint64 mebibytes = qMax<quint64>(1, bytes >> 20);
    QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!options.isEmpty()) {
        options += QLatin1Char(':');
    }
    options +=
        QStringLiteral(
            "detect_leaks=0:allocator_may_return_null=1:hard_rss_limit_mb=%1:max_allocation_size_mb=%1")
            .arg(mebibytes);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), options);
    process.setProcessEnvironment(environment);
}

#elif defined(Q_OS_UNIX)

void limit_child_memory(QProcess& process, quint64 bytes) {
    process.setChildProcessModifier([bytes] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        setrlimit(RLIMIT_AS, &limit);
    });
}

#else

void limit_child_memory(QProcess&, quint64) {}

#endif

} // namespace taldor
