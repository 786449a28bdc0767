#pragma once

#include <QDoubleSpinBox>

class QWheelEvent;

namespace taldor {

// A price box that leaves the mouse wheel alone until it has the keyboard: without focus a
// wheel event is ignored, so it reaches the parent and scrolls the form instead of changing a
// price by accident. The wheel does not give it the focus either.
class NoScrollSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit NoScrollSpinBox(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace taldor
