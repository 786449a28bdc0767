/*
 * Checks, for three standard buttons, that a dialog button box takes its texts from the installed
 * Russian catalogue. Each data row installs the translator, reads one button's text and takes the
 * translator away again, so the rows don't depend on each other.
 */
#include "app/qt_translations.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

using namespace taldor;

// Qt's own texts speak Russian once the start-up has installed Qt's catalogue, whatever the
// system's language.
class QtTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void qtButtonsSpeakRussian_data();
    void qtButtonsSpeakRussian();
};

void QtTranslationsTest::qtButtonsSpeakRussian_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text"); // without the mnemonic's "&"
    QTest::newRow("yes") << int(QDialogButtonBox::Yes) << QStringLiteral("Да");
    QTest::newRow("no") << int(QDialogButtonBox::No) << QStringLiteral("Нет");
    QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("Отмена");
}

void QtTranslationsTest::qtButtonsSpeakRussian() {
    QFETCH(int, button);
    QFETCH(QString, text);
    const auto which = QDialogButtonBox::StandardButton(button);
    QTranslator* translator = install_qt_translations(*QCoreApplication::instance());
    QVERIFY(translator != nullptr);
    // Built after the translator is installed, because the button's text is looked up when the
    // button is created.
    const QDialogButtonBox box(which);
    const QString shown = box.button(which)->text();
    // The text is already copied, so the translator can go before the comparison, which would
    // leave the function early if it failed.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QCOMPARE(QString(shown).remove(QLatin1Char('&')), text);
}

TALDOR_REGISTER_TEST(QtTranslationsTest);
#include "qt_translations_test.moc"
