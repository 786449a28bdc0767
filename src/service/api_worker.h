#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <any>
#include <exception>
#include <functional>

namespace taldor {

// The progress report a background function may give: (current, total, message). Callable from
// the worker thread any number of times; an absent message is empty text. A total of 0 or less
// means no total is known.
class ProgressCallback {
public:
    using Function = std::function<void(int current, int total, const QString& message)>;

    ProgressCallback() = default;
    explicit ProgressCallback(Function function) : m_function(std::move(function)) {}

    void operator()(int current, int total, const QString& message = QString()) const {
        if (m_function) {
            m_function(current, total, message);
        }
    }

private:
    Function m_function;
};

// Carries one call to a worker thread: run() calls the function there and reports the end by
// `finished` (the result and no error, or no result and the error) and its progress reports by
// `progress`. Nothing escapes run().
class ApiWorker : public QObject {
    Q_OBJECT

public:
    using Function = std::function<std::any(const ProgressCallback& progress)>;

    // With `with_progress` the function receives a callback that emits `progress`; otherwise it
    // receives one that reports nothing.
    ApiWorker(Function fn, bool with_progress, QObject* parent = nullptr);

signals:
    void finished(std::any result, std::exception_ptr error);
    void progress(int current, int total, const QString& message);

public slots:
    void run();

private:
    Function m_fn;
    bool m_with_progress;
};

} // namespace taldor

Q_DECLARE_METATYPE(std::any)
Q_DECLARE_METATYPE(std::exception_ptr)
