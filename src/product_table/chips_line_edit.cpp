/*
 * Turns the three keys that end a value into one signal and leaves the text untouched, so the
 * listener has to read and clear it.
 */
#include "product_table/chips_line_edit.h"

#include <QKeyEvent>

namespace taldor {

ChipsLineEdit::ChipsLineEdit(QWidget* parent) : QLineEdit(parent) {}

void ChipsLineEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Comma:
        event->accept();
        emit delimiterPressed();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

} // namespace taldor

#include "moc_chips_line_edit.cpp"
