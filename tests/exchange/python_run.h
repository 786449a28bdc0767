#pragma once

#include <QByteArray>
#include <QStringList>

namespace taldor::testing {

// The Python interpreter of the system, whose packages (openpyxl) the tests use: /usr/bin/python3
// when there is one, else the python3 found on the PATH.
QString python_program();

// Runs python3 with `arguments` and gives its standard output, or a text in angle brackets
// (after a warning with Python's error output) when it did not start or failed.
QByteArray run_python(const QStringList& arguments);

} // namespace taldor::testing
