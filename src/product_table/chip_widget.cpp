/*
 * Builds the tag as a frame with a label and a small tool button, and passes the button's click on
 * as the chip's own removed signal. The chip neither hides nor deletes itself, so whoever owns it
 * has to act on that signal.
 */
#include "product_table/chip_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace taldor {

ChipWidget::ChipWidget(const QString& text, QWidget* parent) : QFrame(parent), m_text(text) {
    setObjectName(QStringLiteral("chipWidget"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 4, 2);
    layout->setSpacing(4);

    auto* label = new QLabel(text, this);
    layout->addWidget(label);

    auto* remove_button = new QToolButton(this);
    remove_button->setText(QStringLiteral("x"));
    remove_button->setCursor(Qt::PointingHandCursor);
    remove_button->setFixedSize(16, 16);
    connect(remove_button, &QToolButton::clicked, this, &ChipWidget::removed);
    layout->addWidget(remove_button);

    // The #chipWidget selectors match through the object name set above, so the two must change
    // together.
    setStyleSheet(QStringLiteral("QFrame#chipWidget { border: 1px solid #3f51b5; border-radius: 10px; "
                                 "background-color: #e8eaf6; }"
                                 "QFrame#chipWidget QLabel { color: #1a237e; }"
                                 "QFrame#chipWidget QToolButton { border: none; font-weight: bold; }"));
}

} // namespace taldor

#include "moc_chip_widget.cpp"
