#include "scripted_prompts.h"

#include <QDialog>
#include <QTest>

namespace taldor::testing {

ScriptedPrompts::ScriptedPrompts() {
    m_previous = install_prompt_responder(this);
}

ScriptedPrompts::~ScriptedPrompts() {
    install_prompt_responder(m_previous);
}

ScriptedPrompts& ScriptedPrompts::expect_box(PromptKind kind, QMessageBox::StandardButton button) {
    PromptAnswer answer;
    answer.button = button;
    answer.accepted = true;
    m_queue.push_back({kind, answer, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expect_custom_box(int index) {
    PromptAnswer answer;
    answer.index = index;
    answer.accepted = index >= 0;
    m_queue.push_back({PromptKind::CustomBox, answer, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expect_file(PromptKind kind, const QString& path) {
    PromptAnswer answer;
    answer.text = path;
    answer.accepted = !path.isEmpty();
    m_queue.push_back({kind, answer, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expect_number(PromptKind kind, std::optional<double> number) {
    PromptAnswer answer;
    answer.accepted = number.has_value();
    answer.number = number.value_or(0.0);
    m_queue.push_back({kind, answer, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expect_text(std::optional<QString> text) {
    PromptAnswer answer;
    answer.accepted = text.has_value();
    answer.text = text.value_or(QString());
    m_queue.push_back({PromptKind::InputText, answer, {}});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expect_dialog(DialogScript script) {
    m_queue.push_back({PromptKind::Dialog, PromptAnswer{}, std::move(script)});
    return *this;
}

PromptAnswer ScriptedPrompts::respond(const PromptRequest& request) {
    m_recorded.append({request.kind, request.title, request.text});
    m_last_request = request;
    if (m_queue.empty() || m_queue.front().kind != request.kind) {
        const QString expected =
            m_queue.empty() ? QStringLiteral("nothing") : prompt_kind_name(m_queue.front().kind);
        const QString message =
            QStringLiteral("Unexpected %1 prompt \"%2: %3\" (expected %4)")
                .arg(prompt_kind_name(request.kind), request.title, request.text, expected);
        QTest::qFail(message.toUtf8().constData(), __FILE__, __LINE__);
        PromptAnswer cancelled;
        cancelled.button = QMessageBox::Cancel;
        return cancelled;
    }
    Expectation expectation = std::move(m_queue.front());
    m_queue.pop_front();
    if (request.kind == PromptKind::Dialog) {
        PromptAnswer answer;
        answer.index = (expectation.dialog_script && request.dialog)
                           ? expectation.dialog_script(*request.dialog)
                           : QDialog::Rejected;
        answer.accepted = answer.index == QDialog::Accepted;
        return answer;
    }
    return expectation.answer;
}

} // namespace taldor::testing
