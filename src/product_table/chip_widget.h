#pragma once

#include <QFrame>
#include <QString>

namespace taldor {

// One chip: a rounded tag showing a value, with an "x" button that asks for its removal.
class ChipWidget : public QFrame {
    Q_OBJECT

public:
    explicit ChipWidget(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }

signals:
    void removed();

private:
    QString m_text;
};

} // namespace taldor
