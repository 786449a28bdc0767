/*
 * Keeps wheel scrolling over an unfocused box from changing its value.
 */
#include "labels/no_scroll_spin_box.h"

#include <QWheelEvent>

namespace taldor {

NoScrollSpinBox::NoScrollSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    // Takes focus by Tab or click only; the WheelFocus default of spin boxes would let the wheel
    // grab it first.
    setFocusPolicy(Qt::StrongFocus);
}

void NoScrollSpinBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QDoubleSpinBox::wheelEvent(event);
}

} // namespace taldor

#include "moc_no_scroll_spin_box.cpp"
