#pragma once

#include <QByteArray>
#include <QStringList>

namespace taldor::testing {

// Runs python3 with `arguments` and gives its standard output, or a text in angle brackets
// (after a warning with Python's error output) when it did not start or failed.
QByteArray run_python(const QStringList& arguments);

} // namespace taldor::testing
