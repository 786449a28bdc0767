#pragma once

#include <QProcess>
#include <QtGlobal>

namespace taldor {

// Limits the memory of the process `process` starts next to `bytes`. On POSIX systems the
// child's address space is limited (RLIMIT_AS), so its allocations beyond it fail. In a build
// with AddressSanitizer, whose shadow memory alone reserves terabytes of address space, the
// sanitizer's own limits are used instead (resident size, largest allocation) and its leak
// check is off in the child.
// On Windows the child runs without a limit.
void limit_child_memory(QProcess& process, quint64 bytes);

} // namespace taldor
