/*
 * Sets up an editable combo box for use as a cell editor and adjusts its pop-up list. The key
 * forwarder sits as an event filter on the list's view, which receives the keys while the pop-up
 * is open, and passes the text-editing ones to the line edit. The helpers are independent, but the
 * width must be fitted again whenever the entries change.
 */
#include "combo_editor.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

namespace taldor {

namespace {

// Sends the text-editing keys that reach the open list on to the combo's line edit.
class LineEditKeyForwarder final : public QObject {
public:
    // The combo is the parent, so the filter is destroyed with it and m_combo stays valid for the
    // filter's working life.
    explicit LineEditKeyForwarder(QComboBox* combo) : QObject(combo), m_combo(combo) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
            return QObject::eventFilter(watched, event);
        }
        auto* key_event = static_cast<QKeyEvent*>(event);
        QLineEdit* line = m_combo->lineEdit();
        if (line == nullptr || !edits_text(*key_event)) {
            return QObject::eventFilter(watched, event);
        }
        // The line edit gets its own copy, since the original is still being delivered to the
        // view. sendEvent returns only after the copy is handled, so it can live on the stack;
        // returning true then keeps the key from the list.
        QKeyEvent copy(key_event->type(), key_event->key(), key_event->modifiers(), key_event->text(),
                       key_event->isAutoRepeat(), static_cast<quint16>(key_event->count()));
        QCoreApplication::sendEvent(line, &copy);
        return true;
    }

private:
    static bool edits_text(const QKeyEvent& event) {
        switch (event.key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return false;
        default:
            break;
        }
        // Up, Down and the page keys carry no text and stay with the list. A space is printable
        // and is typed, while Ctrl+A stays with the list because of its modifier.
        const QString text = event.text();
        return !text.isEmpty() && text.at(0).isPrint() &&
               !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    }

    QComboBox* m_combo;
};

} // namespace

QComboBox* create_editable_combo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

void keep_typing_in_line_edit_while_popup_open(QComboBox* combo) {
    combo->view()->installEventFilter(new LineEditKeyForwarder(combo));
}

void fit_popup_to_entries(QComboBox* combo) {
    const QFontMetrics metrics = combo->view()->fontMetrics();
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
    }
    // Room for the item margins and a vertical scroll bar.
    const int margins =
        4 * metrics.averageCharWidth() + combo->view()->verticalScrollBar()->sizeHint().width();
    // With a widest entry of 200 pixels, an average character of 7 and a scroll bar of 16, the
    // minimum is 200 + 28 + 16 = 244. Each call replaces the former minimum, so the list may also
    // become narrower.
    combo->view()->setMinimumWidth(widest + margins);
}

} // namespace taldor
