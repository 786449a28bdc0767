#pragma once

#include <QString>
#include <exception>

namespace taldor {

struct ErrorDetails {
    QString type;
    QString message;
};

// Type name (demangled where the compiler allows) and message of an error.
ErrorDetails describe_error(std::exception_ptr error);

// The current call stack as text, one frame a line; empty where the platform gives none.
QString current_stack_trace();

} // namespace taldor
