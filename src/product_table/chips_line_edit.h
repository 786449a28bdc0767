#pragma once

#include <QLineEdit>

namespace taldor {

// The typing line of a chips input: Return, Enter and comma end the value being typed. Those
// keys are consumed here, so a comma never enters the text and Return never reaches the
// dialog's default button.
class ChipsLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit ChipsLineEdit(QWidget* parent = nullptr);

signals:
    void delimiterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace taldor
