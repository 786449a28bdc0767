#pragma once

#include "common/ui_prompts.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>
#include <source_location>

namespace taldor::testing {

// Where a responder was made: std::source_location where the standard library has it. Clang
// before 15 lacks the built-in that libstdc++'s needs and gets the same from the file and line
// built-ins.
#if defined(__cpp_lib_source_location)
using CreatedAt = std::source_location;
#else
class CreatedAt {
public:
    static constexpr CreatedAt current(const char* file = __builtin_FILE(),
                                       unsigned line = __builtin_LINE()) {
        return CreatedAt(file, line);
    }
    constexpr const char* file_name() const { return m_file; }
    constexpr unsigned line() const { return m_line; }

private:
    constexpr CreatedAt(const char* file, unsigned line) : m_file(file), m_line(line) {}
    const char* m_file;
    unsigned m_line;
};
#endif

struct RecordedPrompt {
    PromptKind kind;
    QString title;
    QString text;
};

// A prompt responder for tests: answers from a queue of expectations and records every
// prompt. A prompt that was not expected (or of another kind than the next expectation)
// fails the running test at once and is answered as if cancelled, so nothing ever blocks.
// An expected prompt that never came fails the running test too, when the responder is
// destroyed or at a check point (verify_all_answered). Installs itself for its lifetime.
class ScriptedPrompts final : public PromptResponder {
public:
    using DialogScript = std::function<int(QDialog&)>;

    // `created` names the test's line in the failure of prompts that never came.
    explicit ScriptedPrompts(CreatedAt created = CreatedAt::current());
    ~ScriptedPrompts() override;
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    // Expect a box of this kind and answer it with `button`.
    ScriptedPrompts& expect_box(PromptKind kind, QMessageBox::StandardButton button = QMessageBox::Ok);
    ScriptedPrompts& expect_information() { return expect_box(PromptKind::Information); }
    ScriptedPrompts& expect_warning() { return expect_box(PromptKind::Warning); }
    ScriptedPrompts& expect_critical() { return expect_box(PromptKind::Critical); }
    ScriptedPrompts& expect_question(QMessageBox::StandardButton answer) {
        return expect_box(PromptKind::Question, answer);
    }
    // A custom box answered with the button at `index` (-1: closed).
    ScriptedPrompts& expect_custom_box(int index);
    // File dialogs answered with `path` (empty: cancelled).
    ScriptedPrompts& expect_file(PromptKind kind, const QString& path);
    ScriptedPrompts& expect_number(PromptKind kind, std::optional<double> number);
    ScriptedPrompts& expect_text(std::optional<QString> text);
    // A custom dialog: the script may fill it and returns the result code.
    ScriptedPrompts& expect_dialog(DialogScript script);
    // Runs `check` when the prompt expected last comes, before it is answered: what a command
    // must have done by the time its box shows (e.g. a file written) is checked there.
    ScriptedPrompts& when_shown(std::function<void()> check);

    const QList<RecordedPrompt>& recorded() const { return m_recorded; }
    bool all_answered() const { return m_queue.empty(); }
    // The expectations no prompt has taken yet, in order, e.g. "question (answer Yes)".
    QStringList unanswered() const;
    // Fails the running test, naming the prompts that never came, when expectations are left.
    // Returns whether every expectation was answered.
    bool verify_all_answered(const char* file, int line) const;
    qsizetype pending() const { return static_cast<qsizetype>(m_queue.size()); }
    const PromptRequest& last_request() const { return m_last_request; }

    PromptAnswer respond(const PromptRequest& request) override;

private:
    struct Expectation {
        PromptKind kind;
        PromptAnswer answer;
        DialogScript dialog_script;
        std::function<void()> when_shown;
    };
    std::deque<Expectation> m_queue;
    QList<RecordedPrompt> m_recorded;
    PromptRequest m_last_request;
    PromptResponder* m_previous = nullptr;
    CreatedAt m_created;
};

// QVERIFY for a check point: fails and returns from the test function when prompts are missing.
#define TALDOR_VERIFY_ALL_ANSWERED(prompts)                                                                  \
    do {                                                                                                     \
        if (!(prompts).verify_all_answered(__FILE__, __LINE__))                                              \
            return;                                                                                          \
    } while (false)

// The text and the title of the last box shown, or empty text when none was.
inline QString last_text(const ScriptedPrompts& prompts) {
    return prompts.recorded().isEmpty() ? QString() : prompts.recorded().last().text;
}

inline QString last_title(const ScriptedPrompts& prompts) {
    return prompts.recorded().isEmpty() ? QString() : prompts.recorded().last().title;
}

} // namespace taldor::testing
