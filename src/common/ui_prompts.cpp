/*
 * Packs the arguments of each prompt function into a PromptRequest, sends it through ask() to the
 * responder in use, and hands back the part of the answer the caller needs. Information, warning
 * and critical boxes pass through logged_box() first, which writes them to the log. The choice of
 * responder is one pointer shared by the whole program, without a lock, so installing one changes
 * the later prompts of every caller.
 */
#include "ui_prompts.h"

#include "logging.h"
#include "qt_prompt_responder.h"

#include <QDialog>

namespace taldor {

namespace {

// Null stands for the real Qt responder. The pointer is not owned, so an installed responder must
// stay alive until another one, or null, replaces it.
PromptResponder* g_installed = nullptr;

// Built on first use and then kept until the program ends.
PromptResponder& real_responder() {
    static QtPromptResponder responder;
    return responder;
}

// The responder is looked up anew for each prompt, so a newly installed one takes effect from the
// next prompt on.
PromptAnswer ask(PromptRequest request) {
    return prompt_responder().respond(request);
}

// Only button is read from the answer. A responder that sets just accepted or index makes the
// caller see NoButton.
QMessageBox::StandardButton message_box(PromptKind kind, QMessageBox::Icon icon, QWidget* parent,
                                        const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) {
    PromptRequest request;
    request.kind = kind;
    request.icon = icon;
    request.parent = parent;
    request.title = title;
    request.text = text;
    request.buttons = buttons;
    request.default_button = default_button;
    return ask(request).button;
}

// Logs before showing, because the real box blocks until it is closed: the entry is made when the
// message comes up, not when it is dismissed.
QMessageBox::StandardButton logged_box(LogLevel level, PromptKind kind, QMessageBox::Icon icon,
                                       QWidget* parent, const QString& title, const QString& text,
                                       QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton default_button) {
    log().log(level, title + QStringLiteral(": ") + text);
    return message_box(kind, icon, parent, title, text, buttons, default_button);
}

// The caption travels in the request's title field, where the Qt responder looks for it.
PromptRequest file_request(PromptKind kind, QWidget* parent, const QString& caption, const QString& directory,
                           const QString& filter) {
    PromptRequest request;
    request.kind = kind;
    request.parent = parent;
    request.title = caption;
    request.directory = directory;
    request.filter = filter;
    return request;
}

// The label travels in text. Callers add the starting value and, for numbers, the limits: the
// defaults of minimum and maximum are both 0, which would leave 0 as the only possible input.
PromptRequest input_request(PromptKind kind, QWidget* parent, const QString& title, const QString& label) {
    PromptRequest request;
    request.kind = kind;
    request.parent = parent;
    request.title = title;
    request.text = label;
    return request;
}

} // namespace

// The switch has no default case, so a compiler can warn when a new kind is not handled. The last
// return serves values outside the enumeration.
QString prompt_kind_name(PromptKind kind) {
    switch (kind) {
    case PromptKind::Information:
        return QStringLiteral("information");
    case PromptKind::Warning:
        return QStringLiteral("warning");
    case PromptKind::Critical:
        return QStringLiteral("critical");
    case PromptKind::Question:
        return QStringLiteral("question");
    case PromptKind::CustomBox:
        return QStringLiteral("custom box");
    case PromptKind::OpenFile:
        return QStringLiteral("open file");
    case PromptKind::SaveFile:
        return QStringLiteral("save file");
    case PromptKind::Directory:
        return QStringLiteral("directory");
    case PromptKind::InputDouble:
        return QStringLiteral("input double");
    case PromptKind::InputInt:
        return QStringLiteral("input int");
    case PromptKind::InputText:
        return QStringLiteral("input text");
    case PromptKind::Dialog:
        return QStringLiteral("dialog");
    }
    return QStringLiteral("unknown");
}

PromptResponder& prompt_responder() {
    return g_installed ? *g_installed : real_responder();
}

// The returned pointer lets a caller put things back: installing B over A returns A, and
// installing A again ends the change. A null return means the real responder was in use, and
// passing that null back restores it.
PromptResponder* install_prompt_responder(PromptResponder* responder) {
    PromptResponder* previous = g_installed;
    g_installed = responder;
    return previous;
}

namespace prompts {

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) {
    return logged_box(LogLevel::Info, PromptKind::Information, QMessageBox::Information, parent, title, text,
                      buttons, default_button);
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton default_button) {
    return logged_box(LogLevel::Warning, PromptKind::Warning, QMessageBox::Warning, parent, title, text,
                      buttons, default_button);
}

// Kind and icon say critical, but the log entry has the Error level.
QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) {
    return logged_box(LogLevel::Error, PromptKind::Critical, QMessageBox::Critical, parent, title, text,
                      buttons, default_button);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) {
    return message_box(PromptKind::Question, QMessageBox::Question, parent, title, text, buttons,
                       default_button);
}

// Texts and roles are matched by position, and the result is a position in button_texts too, so
// reordering the texts changes what a caller's index comparisons mean.
int custom_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
               const QStringList& button_texts, int default_index, int escape_index,
               const QList<QMessageBox::ButtonRole>& button_roles) {
    PromptRequest request;
    request.kind = PromptKind::CustomBox;
    request.icon = icon;
    request.parent = parent;
    request.title = title;
    request.text = text;
    request.button_texts = button_texts;
    request.button_roles = button_roles;
    request.default_index = default_index;
    request.escape_index = escape_index;
    return ask(request).index;
}

// Only the text is read from the answer, so a cancelled dialog shows as an empty path.
QString open_file(QWidget* parent, const QString& caption, const QString& directory, const QString& filter) {
    return ask(file_request(PromptKind::OpenFile, parent, caption, directory, filter)).text;
}

QString save_file(QWidget* parent, const QString& caption, const QString& directory, const QString& filter) {
    return ask(file_request(PromptKind::SaveFile, parent, caption, directory, filter)).text;
}

// The filter stays empty, as the directory dialog takes none.
QString existing_directory(QWidget* parent, const QString& caption, const QString& directory) {
    return ask(file_request(PromptKind::Directory, parent, caption, directory, QString())).text;
}

// The number counts only when accepted: with a starting value of 2.5, cancelling in Qt's dialog
// still puts 2.5 in the answer, and the caller gets no value instead.
std::optional<double> input_double(QWidget* parent, const QString& title, const QString& label, double value,
                                   double minimum, double maximum, int decimals) {
    PromptRequest request = input_request(PromptKind::InputDouble, parent, title, label);
    request.value = value;
    request.minimum = minimum;
    request.maximum = maximum;
    request.decimals = decimals;
    const PromptAnswer answer = ask(request);
    return answer.accepted ? std::optional<double>(answer.number) : std::nullopt;
}

// The integers travel in the request's double fields, which hold every 32-bit int exactly. The
// cast back drops any fraction, so a responder answering 3.7 gives 3.
std::optional<int> input_int(QWidget* parent, const QString& title, const QString& label, int value,
                             int minimum, int maximum) {
    PromptRequest request = input_request(PromptKind::InputInt, parent, title, label);
    request.value = value;
    request.minimum = minimum;
    request.maximum = maximum;
    const PromptAnswer answer = ask(request);
    return answer.accepted ? std::optional<int>(static_cast<int>(answer.number)) : std::nullopt;
}

// Confirming an empty field gives an empty string, while cancelling gives no value, so a caller
// can tell the two apart.
std::optional<QString> input_text(QWidget* parent, const QString& title, const QString& label,
                                  const QString& text) {
    PromptRequest request = input_request(PromptKind::InputText, parent, title, label);
    request.initial_text = text;
    const PromptAnswer answer = ask(request);
    return answer.accepted ? std::optional<QString>(answer.text) : std::nullopt;
}

// The request only points at the caller's dialog, which must live until the call returns. The
// dialog's result code comes back in index, so a responder that leaves index alone yields -1,
// which is neither Accepted nor Rejected.
int exec_dialog(QDialog& dialog) {
    PromptRequest request;
    request.kind = PromptKind::Dialog;
    request.parent = dialog.parentWidget();
    request.title = dialog.windowTitle();
    request.dialog = &dialog;
    return ask(request).index;
}

} // namespace prompts

} // namespace taldor
