#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace taldor {

// Every message box, question, file dialog, input dialog and modal custom dialog of the
// program goes through these functions. They log information, warning and critical boxes as
// "{title}: {text}" (INFO, WARNING, ERROR) and hand the prompt to the installed responder:
// the real one shows Qt's dialogs, tests install a scripted one.

enum class PromptKind {
    Information,
    Warning,
    Critical,
    Question,
    CustomBox,
    OpenFile,
    SaveFile,
    Directory,
    InputDouble,
    InputInt,
    InputText,
    Dialog,
};

QString prompt_kind_name(PromptKind kind);

struct PromptRequest {
    PromptKind kind = PromptKind::Information;
    QWidget* parent = nullptr;
    QString title;
    QString text; // message, or the label of an input dialog
    // message boxes
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList button_texts;                    // custom boxes: their own buttons, in order
    QList<QMessageBox::ButtonRole> button_roles; // and their roles (action role when missing)
    int default_index = -1;
    int escape_index = -1;
    // file dialogs
    QString directory;
    QString filter;
    // input dialogs
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    int decimals = 0;
    QString initial_text;
    // custom dialogs
    QDialog* dialog = nullptr;
};

struct PromptAnswer {
    QMessageBox::StandardButton button = QMessageBox::NoButton; // standard boxes
    int index = -1;                                             // custom boxes; -1 when closed
    QString text;                                               // file paths, typed text
    double number = 0.0;                                        // number inputs
    bool accepted = false;                                      // inputs, file dialogs, dialogs
};

class PromptResponder {
public:
    virtual ~PromptResponder() = default;
    virtual PromptAnswer respond(const PromptRequest& request) = 0;
};

// The responder in use: the installed one, or the real Qt one when none is installed.
PromptResponder& prompt_responder();
// Installs a responder (not owned); nullptr restores the real one. Returns the previous one.
PromptResponder* install_prompt_responder(PromptResponder* responder);

namespace prompts {

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton default_button = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton default_button = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton default_button = QMessageBox::NoButton);
// Not logged.
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes |
                                                                            QMessageBox::No,
                                     QMessageBox::StandardButton default_button = QMessageBox::Yes);
// A box with buttons of its own; returns the index of the button pressed, or -1. Not logged.
int custom_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
               const QStringList& button_texts, int default_index = 0, int escape_index = -1,
               const QList<QMessageBox::ButtonRole>& button_roles = {});

// Empty text when the user cancelled.
QString open_file(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);
QString save_file(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);
QString existing_directory(QWidget* parent, const QString& caption, const QString& directory);

std::optional<double> input_double(QWidget* parent, const QString& title, const QString& label, double value,
                                   double minimum, double maximum, int decimals);
std::optional<int> input_int(QWidget* parent, const QString& title, const QString& label, int value,
                             int minimum, int maximum);
std::optional<QString> input_text(QWidget* parent, const QString& title, const QString& label,
                                  const QString& text = QString());

// Runs a modal dialog of the program; returns its result code (QDialog::Accepted or Rejected).
int exec_dialog(QDialog& dialog);

} // namespace prompts

} // namespace taldor
