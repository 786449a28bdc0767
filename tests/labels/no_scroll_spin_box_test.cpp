#include "labels/no_scroll_spin_box.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace taldor;

namespace {

// One notch of the wheel (up for a positive delta) over the middle of `widget`; true when
// the widget took the event.
bool turn_wheel(QWidget* widget, int delta) {
    const QPointF local = QRectF(widget->rect()).center();
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

} // namespace

class NoScrollSpinBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void wheel_data();
    void wheel();

private:
    QWidget* m_form = nullptr;
    NoScrollSpinBox* m_box = nullptr;
    QLineEdit* m_other = nullptr;
};

void NoScrollSpinBoxTest::init() {
    m_form = new QWidget;
    auto* layout = new QVBoxLayout(m_form);
    m_other = new QLineEdit(m_form);
    m_box = new NoScrollSpinBox(m_form);
    m_box->setRange(0.0, 1000000000.0);
    m_box->setDecimals(2);
    m_box->setSingleStep(10.0);
    m_box->setValue(1500.0);
    layout->addWidget(m_other);
    layout->addWidget(m_box);
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    m_other->setFocus(Qt::OtherFocusReason);
    QVERIFY(m_other->hasFocus());
}

void NoScrollSpinBoxTest::cleanup() {
    delete m_form;
    m_form = nullptr;
}

void NoScrollSpinBoxTest::wheel_data() {
    QTest::addColumn<bool>("focused");
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("passed_on");
    QTest::newRow("unfocused, up") << false << 120 << 1500.0 << true;
    QTest::newRow("unfocused, down") << false << -120 << 1500.0 << true;
    QTest::newRow("focused, up") << true << 120 << 1510.0 << false;
    QTest::newRow("focused, down") << true << -120 << 1490.0 << false;
}

void NoScrollSpinBoxTest::wheel() {
    QFETCH(bool, focused);
    QFETCH(int, delta);
    QFETCH(double, value);
    QFETCH(bool, passed_on);
    if (focused) {
        m_box->setFocus(Qt::OtherFocusReason);
        QVERIFY(m_box->hasFocus());
    }

    const bool taken = turn_wheel(m_box, delta);

    QCOMPARE(m_box->value(), value);
    // An ignored wheel goes on to the parents, so the form scrolls; a taken one stops at the box.
    QCOMPARE(!taken, passed_on);
    // The wheel never moves the keyboard.
    QCOMPARE(m_box->hasFocus(), focused);
}

TALDOR_REGISTER_TEST(NoScrollSpinBoxTest);
#include "no_scroll_spin_box_test.moc"
