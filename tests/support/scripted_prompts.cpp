/*
 * Plays the user in tests: the expect_ methods append prepared answers to one queue, and respond()
 * takes them off its front as prompts arrive. Order matters, because a prompt must be of the kind
 * at the front; a mismatch fails the test and leaves the queue unchanged. Expectations left over
 * are reported by verify_all_answered(), either at a check point or from the destructor, which
 * first puts the previous responder back.
 */
#include "scripted_prompts.h"

#include <QDialog>
#include <QMetaEnum>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace taldor::testing {

namespace {

// Which field of the answer counts depends on the kind of prompt: a button, an index, a text or a
// number. These texts appear in failure messages, so QMessageBox::Yes reads "Yes" and a cancelled
// input reads "cancel".
QString answer_text(PromptKind kind, const PromptAnswer& answer) {
    switch (kind) {
    case PromptKind::Information:
    case PromptKind::Warning:
    case PromptKind::Critical:
    case PromptKind::Question:
        return QString::fromLatin1(
            QMetaEnum::fromType<QMessageBox::StandardButtons>().valueToKey(answer.button));
    case PromptKind::CustomBox:
        return QStringLiteral("button %1").arg(answer.index);
    case PromptKind::OpenFile:
    case PromptKind::SaveFile:
    case PromptKind::Directory:
    case PromptKind::InputText:
        return answer.accepted ? QStringLiteral("\"%1\"").arg(answer.text) : QStringLiteral("cancel");
    case PromptKind::InputDouble:
    case PromptKind::InputInt:
        return answer.accepted ? QString::number(answer.number) : QStringLiteral("cancel");
    case PromptKind::Dialog:
        // A dialog's result is not known until its script has run, so there is no value to show.
        return QStringLiteral("script");
    }
    return QString();
}

QString unanswered_message(const QStringList& missing) {
    return QStringLiteral("%1 expected prompt(s) never came: %2")
        .arg(missing.size())
        .arg(missing.join(QStringLiteral("; ")));
}

} // namespace

ScriptedPrompts::ScriptedPrompts(CreatedAt created) : m_created(created) {
    m_previous = install_prompt_responder(this);
}

ScriptedPrompts::~ScriptedPrompts() {
    // Comes before every return below, so that the global responder never points at a destroyed
    // object.
    install_prompt_responder(m_previous);
    if (m_queue.empty() || std::uncaught_exceptions() > 0) {
        return; // an escaping exception is the test's failure already
    }
    if (!QTest::runningTest()) {
        // No test function to fail (a responder that outlived its test): stop the run loudly.
        std::fprintf(stderr, "%s:%u: %s\n", m_created.file_name(), unsigned(m_created.line()),
                     qPrintable(unanswered_message(unanswered())));
        std::abort();
    }
    if (!QTest::currentTestFailed()) { // its first failure explains the rest
        // The failure points at the line that created the responder, as the destructor has no line
        // of its own in the test.
        verify_all_answered(m_created.file_name(), int(m_created.line()));
    }
}

QStringList ScriptedPrompts::unanswered() const {
    QStringList missing;
    for (const Expectation& expectation : m_queue) {
        missing.append(
            QStringLiteral("%1 (answer %2)")
                .arg(prompt_kind_name(expectation.kind), answer_text(expectation.kind, expectation.answer)));
    }
    return missing;
}

bool ScriptedPrompts::verify_all_answered(const char* file, int line) const {
    if (m_queue.empty()) {
        return true;
    }
    // qFail() records the failure but does not leave the test function; the caller needs the false
    // to return by itself.
    QTest::qFail(unanswered_message(unanswered()).toUtf8().constData(), file, line);
    return false;
}

ScriptedPrompts& ScriptedPrompts::expect_box(PromptKind kind, QMessageBox::StandardButton button) {
    PromptAnswer answer;
    answer.button = button;
    // A standard box counts as accepted whatever the button, No and Cancel included; the button
    // alone carries the answer.
    answer.accepted = true;
    m_queue.push_back({kind, answer, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expect_custom_box(int index) {
    PromptAnswer answer;
    answer.index = index;
    answer.accepted = index >= 0;
    m_queue.push_back({PromptKind::CustomBox, answer, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expect_file(PromptKind kind, const QString& path) {
    PromptAnswer answer;
    answer.text = path;
    answer.accepted = !path.isEmpty();
    m_queue.push_back({kind, answer, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expect_number(PromptKind kind, std::optional<double> number) {
    PromptAnswer answer;
    answer.accepted = number.has_value();
    // The 0.0 is a filler for a cancelled input; `accepted` tells it from a real answer of 0.
    answer.number = number.value_or(0.0);
    m_queue.push_back({kind, answer, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expect_text(std::optional<QString> text) {
    PromptAnswer answer;
    // Unlike a file path, an empty text is a real answer here: only std::nullopt cancels.
    answer.accepted = text.has_value();
    answer.text = text.value_or(QString());
    m_queue.push_back({PromptKind::InputText, answer, {}, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expect_dialog(DialogScript script) {
    m_queue.push_back({PromptKind::Dialog, PromptAnswer{}, std::move(script), {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::when_shown(std::function<void()> check) {
    if (m_queue.empty()) {
        QTest::qFail("when_shown() needs an expected prompt before it", __FILE__, __LINE__);
        return *this;
    }
    // Attaches to the newest expectation, so the call belongs right after the expect_ call it
    // refers to. A second check for the same prompt replaces the first.
    m_queue.back().when_shown = std::move(check);
    return *this;
}

PromptAnswer ScriptedPrompts::respond(const PromptRequest& request) {
    // Recorded before the queue is looked at, so unexpected prompts show up in recorded() and
    // last_request() too.
    m_recorded.append({request.kind, request.title, request.text});
    m_last_request = request;
    if (m_queue.empty() || m_queue.front().kind != request.kind) {
        const QString expected =
            m_queue.empty() ? QStringLiteral("nothing") : prompt_kind_name(m_queue.front().kind);
        const QString message =
            QStringLiteral("Unexpected %1 prompt \"%2: %3\" (expected %4)")
                .arg(prompt_kind_name(request.kind), request.title, request.text, expected);
        QTest::qFail(message.toUtf8().constData(), __FILE__, __LINE__);
        // The expectation at the front is not removed, so it still waits for its own prompt and is
        // listed as unanswered if that never comes.
        PromptAnswer cancelled;
        cancelled.button = QMessageBox::Cancel;
        return cancelled;
    }
    // Taken off the queue before the check or the script runs: if either opens another prompt,
    // that one meets the next expectation and not this one again.
    Expectation expectation = std::move(m_queue.front());
    m_queue.pop_front();
    if (expectation.when_shown) {
        expectation.when_shown();
    }
    if (request.kind == PromptKind::Dialog) {
        PromptAnswer answer;
        // The script's return value is the dialog's result code. Without a script or a dialog the
        // result is Rejected.
        answer.index = (expectation.dialog_script && request.dialog)
                           ? expectation.dialog_script(*request.dialog)
                           : QDialog::Rejected;
        answer.accepted = answer.index == QDialog::Accepted;
        return answer;
    }
    return expectation.answer;
}

} // namespace taldor::testing
