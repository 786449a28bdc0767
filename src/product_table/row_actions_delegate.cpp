/*
 * Draws the row buttons straight into the cells of a view and works out from mouse, key and
 * tooltip events which button is meant. Painting and hit testing share button_rect, so the drawn
 * and the clickable areas agree. Hover and press are each stored as a persistent index plus a
 * button number, which paint reads. The viewport filter records presses and ends the hover outside
 * the column; editorEvent follows the pointer inside a cell and emits the signal on a matching
 * release or a digit key.
 */
#include "row_actions_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolTip>

namespace taldor {

namespace {

QIcon trash_icon(const QStyle* style, const QWidget* widget) {
    QIcon icon = style->standardIcon(QStyle::SP_TrashIcon, nullptr, widget);
    if (icon.isNull()) {
        icon = style->standardIcon(QStyle::SP_DialogDiscardButton, nullptr, widget);
    }
    return icon;
}

} // namespace

RowActionsDelegate::RowActionsDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view), m_view(view), m_viewport(view->viewport()) {
    const QStyle* style = view->style();
    // The array order is a contract: position, button number and RowAction value must agree (0
    // duplicate, 1 variations, 2 delete), because paint() indexes by button and icon() by action.
    m_icons[0] = style->standardIcon(QStyle::SP_DialogResetButton, nullptr, view);
    m_icons[1] = style->standardIcon(QStyle::SP_FileDialogNewFolder, nullptr, view);
    m_icons[2] = trash_icon(style, view);
    // Presses do not reach a delegate through the view, so they are watched on the viewport.
    view->viewport()->installEventFilter(this);
    // Without tracking, move events arrive only while a mouse button is held, and the hover look
    // would not follow the pointer.
    view->viewport()->setMouseTracking(true);
    view->viewport()->setAttribute(Qt::WA_Hover, true);
}

void RowActionsDelegate::detach_from_view() {
    m_viewport->removeEventFilter(this);
}

RowAction RowActionsDelegate::action_of(int button) {
    switch (button) {
    case 0:
        return RowAction::Duplicate;
    case 1:
        return RowAction::Variations;
    default:
        return RowAction::Delete;
    }
}

QString RowActionsDelegate::tool_tip(RowAction action) {
    switch (action) {
    case RowAction::Duplicate:
        return QStringLiteral("Дублировать строку");
    case RowAction::Variations:
        return QStringLiteral("Добавить вариации");
    case RowAction::Delete:
        return QStringLiteral("Удалить строку");
    }
    return {};
}

QRect RowActionsDelegate::button_rect(const QRect& cell, int button) {
    // Each button starts 26 pixels (22 + 4) after the one before. In a cell at left 100, top 0 and
    // height 30, button 2 is at x 152, y 4.
    const int left = cell.left() + button * (BUTTON_SIZE + SPACING);
    const int top = cell.top() + (cell.height() - BUTTON_SIZE) / 2;
    return QRect(left, top, BUTTON_SIZE, BUTTON_SIZE);
}

std::optional<int> RowActionsDelegate::button_at(const QRect& cell, const QPoint& position) {
    if (!cell.contains(position)) {
        return std::nullopt;
    }
    for (int button = 0; button < BUTTON_COUNT; ++button) {
        // The intersection cuts off what a narrow or low cell hides, so only visible parts react.
        // With the cell's left edge at 0, x 21 is button 0, x 22 to 25 is a gap and x 26 is button
        // 1.
        if (button_rect(cell, button).intersected(cell).contains(position)) {
            return button;
        }
    }
    return std::nullopt;
}

QIcon RowActionsDelegate::icon(RowAction action) const {
    return m_icons[static_cast<size_t>(action)];
}

void RowActionsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // Background, selection and focus as for any cell (the cell has no text).
    QStyledItemDelegate::paint(painter, option, index);

    const QWidget* widget = option.widget != nullptr ? option.widget : m_view;
    QStyle* style = widget->style();
    const bool hovered_cell = (option.state & QStyle::State_MouseOver) && m_hover_index == index;
    painter->save();
    // Keeps the buttons from spilling into the next column when this one is narrower than they
    // need.
    painter->setClipRect(option.rect);
    for (int button = 0; button < BUTTON_COUNT; ++button) {
        QStyleOptionToolButton tool;
        // initFrom also copies the widget's own rectangle and state, so rect and state must be
        // assigned after it.
        tool.initFrom(widget);
        tool.rect = button_rect(option.rect, button);
        tool.icon = m_icons[static_cast<size_t>(button)];
        tool.iconSize = QSize(ICON_SIZE, ICON_SIZE);
        tool.toolButtonStyle = Qt::ToolButtonIconOnly;
        tool.subControls = QStyle::SC_ToolButton;
        tool.features = QStyleOptionToolButton::None;
        tool.state = QStyle::State_Enabled | QStyle::State_AutoRaise;
        const bool pressed = m_pressed_index == index && m_pressed_button == button;
        if (hovered_cell && m_hover_button == button) {
            tool.state |= QStyle::State_MouseOver | QStyle::State_Raised;
            tool.activeSubControls = QStyle::SC_ToolButton;
        }
        if (pressed) {
            tool.state |= QStyle::State_Sunken;
            tool.activeSubControls = QStyle::SC_ToolButton;
        }
        style->drawComplexControl(QStyle::CC_ToolButton, &tool, painter, widget);
    }
    painter->restore();
}

QSize RowActionsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Q_UNUSED(option);
    Q_UNUSED(index);
    // 3 * 22 + 2 * 4 = 74 pixels wide, 22 high.
    return QSize(BUTTON_COUNT * BUTTON_SIZE + (BUTTON_COUNT - 1) * SPACING, BUTTON_SIZE);
}

QWidget* RowActionsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    Q_UNUSED(parent);
    Q_UNUSED(option);
    Q_UNUSED(index);
    return nullptr;
}

void RowActionsDelegate::repaint_cell(const QPersistentModelIndex& index) {
    // A persistent index turns invalid when its row is removed; then there is nothing to repaint.
    if (index.isValid()) {
        m_view->viewport()->update(m_view->visualRect(index));
    }
}

void RowActionsDelegate::set_hover(const QModelIndex& index, int button) {
    if (m_hover_index == index && m_hover_button == button) {
        return;
    }
    const QPersistentModelIndex previous = m_hover_index;
    // Button -1 goes with an invalid index, so paint() matches no cell. The old index is kept
    // first because both the cell that loses the look and the one that gains it need repainting.
    m_hover_index = button >= 0 ? QPersistentModelIndex(index) : QPersistentModelIndex();
    m_hover_button = button;
    repaint_cell(previous);
    repaint_cell(m_hover_index);
}

void RowActionsDelegate::set_pressed(const QModelIndex& index, int button) {
    const QPersistentModelIndex previous = m_pressed_index;
    m_pressed_index = button >= 0 ? QPersistentModelIndex(index) : QPersistentModelIndex();
    m_pressed_button = button;
    repaint_cell(previous);
    repaint_cell(m_pressed_index);
}

void RowActionsDelegate::trigger(const QModelIndex& index, int button) {
    emit actionTriggered(QPersistentModelIndex(index), action_of(button));
}

bool RowActionsDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    Q_UNUSED(model);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        set_hover(index, button_at(option.rect, mouse->position().toPoint()).value_or(-1));
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const std::optional<int> button = button_at(option.rect, mouse->position().toPoint());
        if (mouse->button() != Qt::LeftButton || !button.has_value()) {
            return false;
        }
        set_pressed(index, *button);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const std::optional<int> button = button_at(option.rect, mouse->position().toPoint());
        // Must be worked out before set_pressed wipes the stored press. Sliding from button 0 to
        // button 2 before letting go triggers nothing.
        const bool same_button =
            button.has_value() && m_pressed_index == index && m_pressed_button == *button;
        set_pressed(QModelIndex(), -1);
        if (mouse->button() != Qt::LeftButton || !same_button) {
            return false;
        }
        trigger(index, *button);
        return true;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift and the keypad modifier are let through; combinations with Ctrl, Alt or Meta are
        // not taken as button keys.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            return false;
        }
        // The digit keys have consecutive codes: Key_2 - Key_1 is 1, the variations button. Other
        // keys fall outside 0 to 2 and are refused.
        const int button = key->key() - Qt::Key_1;
        if (button < 0 || button >= BUTTON_COUNT) {
            return false;
        }
        trigger(index, button);
        return true;
    }
    default:
        return false;
    }
}

bool RowActionsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const std::optional<int> button = button_at(option.rect, event->pos());
    if (!button.has_value()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // The last argument ties the tip to this button: moving the pointer off the rectangle hides
    // it, so the next button can show its own.
    QToolTip::showText(event->globalPos(), tool_tip(action_of(*button)), view->viewport(),
                       button_rect(option.rect, *button));
    return true;
}

bool RowActionsDelegate::eventFilter(QObject* watched, QEvent* event) {
    // Compared with the pointer kept at construction: while the view is being torn down its
    // viewport still sends events, and the view must not be called any more.
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint position = mouse->position().toPoint();
            const QModelIndex index = m_view->indexAt(position);
            std::optional<int> button;
            if (mouse->button() == Qt::LeftButton && index.isValid() &&
                m_view->itemDelegateForIndex(index) == this) {
                button = button_at(m_view->visualRect(index), position);
            }
            // A press anywhere else, or with another mouse button, passes -1 and so also clears a
            // press left over from before.
            set_pressed(index, button.value_or(-1));
            break;
        }
        case QEvent::MouseButtonRelease:
            // A release over the pressed button is handled by editorEvent during this event;
            // any other release only ends the sunken look.
            if (m_pressed_button >= 0) {
                // This filter runs before the view passes the release to editorEvent. Clearing at
                // once would wipe the press that same_button is compared with, and the click would
                // not trigger; the queued call runs after the current event.
                QMetaObject::invokeMethod(
                    this, [this] { set_pressed(QModelIndex(), -1); }, Qt::QueuedConnection);
            }
            break;
        case QEvent::Leave:
            set_hover(QModelIndex(), -1);
            break;
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = m_view->indexAt(mouse->position().toPoint());
            // Over other columns this delegate's editorEvent is not the one in charge, so the
            // hover has to be ended here.
            if (!index.isValid() || m_view->itemDelegateForIndex(index) != this) {
                set_hover(QModelIndex(), -1);
            }
            break;
        }
        default:
            break;
        }
        // The filter only watches: false lets the view handle the event as usual.
        return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

} // namespace taldor

#include "moc_row_actions_delegate.cpp"
