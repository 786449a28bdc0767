/*
 * Shows each prompt request as a modal Qt dialog and turns its outcome into a PromptAnswer.
 * respond() branches on the request's kind: message boxes go to the two box helpers, file pickers
 * pass their path through text_answer(), and inputs and the program's own dialogs are run in
 * place. Each call blocks until the dialog closes, and nothing is kept between calls.
 */
#include "qt_prompt_responder.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>
#include <limits>

namespace taldor {

namespace {

// accepted is true however the box was closed, so a caller has to look at button to learn the
// choice.
PromptAnswer run_standard_box(const PromptRequest& request) {
    QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
    if (request.default_button != QMessageBox::NoButton) {
        box.setDefaultButton(request.default_button);
    }
    PromptAnswer answer;
    answer.button = static_cast<QMessageBox::StandardButton>(box.exec());
    answer.accepted = true;
    return answer;
}

PromptAnswer run_custom_box(const PromptRequest& request) {
    QMessageBox box(request.icon, request.title, request.text, QMessageBox::NoButton, request.parent);
    QList<QPushButton*> buttons;
    // Roles may be fewer than texts: three texts with one role give the second and third button
    // the action role.
    for (qsizetype index = 0; index < request.button_texts.size(); ++index) {
        const QMessageBox::ButtonRole role =
            index < request.button_roles.size() ? request.button_roles.at(index) : QMessageBox::ActionRole;
        buttons.append(box.addButton(request.button_texts.at(index), role));
    }
    // An index outside the list, such as -1, leaves the choice of default button to Qt.
    if (request.default_index >= 0 && request.default_index < buttons.size()) {
        box.setDefaultButton(buttons.at(request.default_index));
    }
    if (request.escape_index >= 0 && request.escape_index < buttons.size()) {
        box.setEscapeButton(buttons.at(request.escape_index));
    }
    box.exec();
    PromptAnswer answer;
    // The answer is the button's position in button_texts. With no clicked button the cast gives
    // null, indexOf() gives -1 and accepted stays false.
    answer.index = static_cast<int>(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    answer.accepted = answer.index >= 0;
    return answer;
}

// Qt's file dialogs return an empty string on cancel, so empty text means not accepted.
PromptAnswer text_answer(const QString& text) {
    PromptAnswer answer;
    answer.text = text;
    answer.accepted = !text.isEmpty();
    return answer;
}

} // namespace

PromptAnswer QtPromptResponder::respond(const PromptRequest& request) {
    switch (request.kind) {
    case PromptKind::Information:
    case PromptKind::Warning:
    case PromptKind::Critical:
    case PromptKind::Question:
        return run_standard_box(request);
    case PromptKind::CustomBox:
        return run_custom_box(request);
    case PromptKind::OpenFile:
        return text_answer(
            QFileDialog::getOpenFileName(request.parent, request.title, request.directory, request.filter));
    case PromptKind::SaveFile:
        return text_answer(
            QFileDialog::getSaveFileName(request.parent, request.title, request.directory, request.filter));
    case PromptKind::Directory:
        return text_answer(
            QFileDialog::getExistingDirectory(request.parent, request.title, request.directory));
    // On cancel Qt returns the starting value, so only accepted tells a confirmed number from an
    // abandoned one.
    case PromptKind::InputDouble: {
        PromptAnswer answer;
        answer.number =
            QInputDialog::getDouble(request.parent, request.title, request.text, request.value,
                                    request.minimum, request.maximum, request.decimals, &answer.accepted);
        return answer;
    }
    case PromptKind::InputInt: {
        PromptAnswer answer;
        answer.number = QInputDialog::getInt(
            request.parent, request.title, request.text, static_cast<int>(request.value),
            static_cast<int>(request.minimum), static_cast<int>(request.maximum), 1, &answer.accepted);
        return answer;
    }
    case PromptKind::InputText: {
        PromptAnswer answer;
        answer.text = QInputDialog::getText(request.parent, request.title, request.text, QLineEdit::Normal,
                                            request.initial_text, &answer.accepted);
        return answer;
    }
    case PromptKind::Dialog: {
        PromptAnswer answer;
        // A request without a dialog counts as rejected. A result code other than Accepted is kept
        // in index, but accepted is then false.
        answer.index = request.dialog ? request.dialog->exec() : QDialog::Rejected;
        answer.accepted = answer.index == QDialog::Accepted;
        return answer;
    }
    }
    return {};
}

} // namespace taldor
