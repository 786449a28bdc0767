/*
 * Runs the stored function on the thread that calls run(), catches what it throws and emits
 * `finished` once, with either the result or the error. Only a forced unwind of the thread leaves
 * without that signal.
 */
#include "api_worker.h"

#include "common/error_details.h"

#include <stdexcept>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

namespace taldor {

ApiWorker::ApiWorker(Function fn, bool with_progress, QObject* parent)
    : QObject(parent), m_fn(std::move(fn)), m_with_progress(with_progress) {}

void ApiWorker::run() {
    ProgressCallback callback;
    if (m_with_progress) {
        // The callback holds `this`, so the function must not keep a copy that outlives the
        // worker.
        callback = ProgressCallback([this](int current, int total, const QString& message) {
            emit progress(current, total, message);
        });
    }
    std::any result;
    std::exception_ptr error;
    try {
        result = m_fn(callback);
#if defined(__GNUC__)
    } catch (abi::__forced_unwind&) {
        throw; // thread cancellation must unwind
#endif
    } catch (const std::exception&) {
        error = std::current_exception();
    } catch (...) {
        // Not an ordinary error: turn it into one that tells what it was.
        const ErrorDetails details = describe_error(std::current_exception());
        const QString text = details.type + QStringLiteral(": ") + details.message;
        error = std::make_exception_ptr(std::runtime_error(text.toStdString()));
    }
    // Emitted outside the try block, so an exception from a directly connected slot is not
    // mistaken for the function's own error.
    if (error) {
        emit finished(std::any(), error);
    } else {
        emit finished(std::move(result), nullptr);
    }
}

} // namespace taldor

#include "moc_api_worker.cpp"
