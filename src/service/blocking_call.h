#pragma once

#include "api_worker.h"

#include <QString>
#include <any>
#include <type_traits>
#include <utility>

class QWidget;

namespace taldor {

// Runs `fn` on a new worker thread while an application-modal BusyDialog titled `title` shows
// `message`; returns fn's result, or rethrows its error, on the calling (GUI) thread after the
// dialog has closed. `fn` takes no argument, or a `const ProgressCallback&` whose reports then
// drive the dialog's bar and text. `fn` must not touch widgets: give it copies of what it needs.
// Its result type must be copyable (or void).
std::any run_blocking_call(QWidget* parent, const QString& title, const QString& message,
                           ApiWorker::Function fn, bool with_progress);

template <typename Fn>
auto call_api_blocking(QWidget* parent, const QString& title, const QString& message, Fn fn) {
    constexpr bool with_progress = std::is_invocable_v<Fn&, const ProgressCallback&>;
    using Result = std::decay_t<typename std::conditional_t<
        with_progress, std::invoke_result<Fn&, const ProgressCallback&>, std::invoke_result<Fn&>>::type>;
    ApiWorker::Function wrapped = [fn = std::move(fn)](const ProgressCallback& progress) mutable -> std::any {
        if constexpr (std::is_void_v<Result>) {
            if constexpr (with_progress) {
                fn(progress);
            } else {
                (void)progress;
                fn();
            }
            return std::any();
        } else if constexpr (with_progress) {
            return std::any(fn(progress));
        } else {
            (void)progress;
            return std::any(fn());
        }
    };
    std::any result = run_blocking_call(parent, title, message, std::move(wrapped), with_progress);
    if constexpr (!std::is_void_v<Result>) {
        return std::any_cast<Result>(std::move(result));
    }
}

} // namespace taldor
