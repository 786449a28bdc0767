#pragma once

#include <QString>

namespace taldor {

// Full path of the running executable, available before the Qt application exists.
QString running_executable_path(const char* argv0);

} // namespace taldor
