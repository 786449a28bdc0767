/*
 * Turns a caught exception into a type name and a message, and the call stack into text. An
 * exception pointer cannot be inspected directly, so describe_error rethrows it and lets the catch
 * clauses sort it.
 */
#include "error_details.h"

#include <typeinfo>

#if defined(__GNUC__)
#include <cstdlib>
#include <cxxabi.h>
#endif
#if defined(__GLIBC__)
#include <execinfo.h>
#endif

namespace taldor {

namespace {

QString demangle(const char* name) {
#if defined(__GNUC__)
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence the free after copying; on failure
    // the raw name is returned.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && readable != nullptr) {
        QString result = QString::fromUtf8(readable);
        std::free(readable);
        return result;
    }
#endif
    return QString::fromUtf8(name);
}

} // namespace

ErrorDetails describe_error(std::exception_ptr error) {
    if (!error) {
        return {QStringLiteral("none"), QString()};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return {demangle(typeid(e).name()), QString::fromUtf8(e.what())};
    } catch (...) {
#if defined(__GNUC__)
        // Something thrown that is no std::exception, such as an int, still has a type to report
        // but no message.
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            return {demangle(type->name()), QString()};
        }
#endif
        return {QStringLiteral("unknown"), QString()};
    }
}

QString current_stack_trace() {
#if defined(__GLIBC__)
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) {
        return {};
    }
    QString trace;
    for (int i = 1; i < count; ++i) { // frame 0 is this function
        trace += QStringLiteral("  ") + QString::fromLocal8Bit(symbols[i]) + QLatin1Char('\n');
    }
    std::free(symbols);
    // chopped(1) drops the newline after the last frame.
    return trace.trimmed().isEmpty() ? QString() : trace.chopped(1);
#else
    return {};
#endif
}

} // namespace taldor
