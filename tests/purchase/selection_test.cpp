/*
 * Checks how IDs are read from and selected in combo boxes, how a configured ID is parsed, and how
 * text typed into an editable box is settled. An ID counts only if it is a whole number, whether
 * it arrives as a number or as text. Qt Test calls a _data slot to build a table and then runs the
 * slot of the same name once per row, where QFETCH takes the values by column name. Each run
 * builds its own boxes, so rows share no state.
 */
#include "purchase/selection.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace taldor;

class SelectionTest : public QObject {
    Q_OBJECT

private slots:
    void selectedIdReadsTheDataAsAWholeNumber_data();
    void selectedIdReadsTheDataAsAWholeNumber();
    void selectByIdComparesWholeNumbers_data();
    void selectByIdComparesWholeNumbers();
    void documentSelectionFallsBackToCreateNew_data();
    void documentSelectionFallsBackToCreateNew();
    void configuredIdIsAWholeNumber_data();
    void configuredIdIsAWholeNumber();
    void typedTextEndsAsAnEntryName_data();
    void typedTextEndsAsAnEntryName();
};

void SelectionTest::selectedIdReadsTheDataAsAWholeNumber_data() {
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<QVariant>("id"); // invalid: none
    QTest::newRow("integer") << QVariant(qint64(7)) << QVariant(qint64(7));
    QTest::newRow("numeric text") << QVariant(QStringLiteral(" 12 ")) << QVariant(qint64(12));
    // A double passes only without a fraction: 3.0 reads as 3, while 3.5 gives no ID instead of
    // being rounded. Text is stricter, since "2.0" is refused, but blanks around the digits are
    // dropped.
    QTest::newRow("whole double") << QVariant(3.0) << QVariant(qint64(3));
    QTest::newRow("fraction") << QVariant(3.5) << QVariant();
    QTest::newRow("text") << QVariant(QStringLiteral("x")) << QVariant();
    QTest::newRow("text 2.0") << QVariant(QStringLiteral("2.0")) << QVariant();
    QTest::newRow("no data") << QVariant() << QVariant();
}

void SelectionTest::selectedIdReadsTheDataAsAWholeNumber() {
    QFETCH(QVariant, data);
    QFETCH(QVariant, id);
    QComboBox combo;
    QCOMPARE(selected_id(&combo), std::nullopt); // nothing current
    // The first entry added to an empty box becomes current by itself, so its data can be read
    // without setting an index.
    combo.addItem(QStringLiteral("entry"), data);
    QCOMPARE(id_variant(selected_id(&combo)), id);
}

void SelectionTest::selectByIdComparesWholeNumbers_data() {
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<int>("current");
    QTest::newRow("integer") << QVariant(2) << 2;
    QTest::newRow("text matches number data") << QVariant(QStringLiteral("2")) << 2;
    QTest::newRow("number matches text data") << QVariant(qint64(3)) << 3;
    // Entry 4 holds the double 5.0 and entry 5 the integer 5. Both equal 5, and the lower index
    // wins.
    QTest::newRow("first of equal entries") << QVariant(5) << 4;
    QTest::newRow("no match keeps") << QVariant(9) << 1;
    QTest::newRow("not an integer keeps") << QVariant(QStringLiteral("x")) << 1;
    QTest::newRow("empty keeps") << QVariant() << 1;
}

void SelectionTest::selectByIdComparesWholeNumbers() {
    QFETCH(QVariant, id);
    QFETCH(int, current);
    QComboBox combo;
    combo.addItem(QStringLiteral("a"), QVariant(QStringLiteral("x")));
    combo.addItem(QStringLiteral("b"), QVariant(qint64(1)));
    combo.addItem(QStringLiteral("c"), QVariant(qint64(2)));
    combo.addItem(QStringLiteral("d"), QVariant(QStringLiteral("3")));
    combo.addItem(QStringLiteral("e"), QVariant(5.0));
    combo.addItem(QStringLiteral("f"), QVariant(qint64(5)));
    // Starting on 1 instead of 0 tells a kept selection from a jump to the first entry.
    combo.setCurrentIndex(1);
    select_by_id(&combo, id);
    QCOMPARE(combo.currentIndex(), current);
}

void SelectionTest::documentSelectionFallsBackToCreateNew_data() {
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<int>("current");
    QTest::addColumn<QVariant>("selected");
    QTest::newRow("document") << QVariant(812) << 2 << QVariant(qint64(812));
    QTest::newRow("numeric text") << QVariant(QStringLiteral("811")) << 1 << QVariant(qint64(811));
    // Unlike select_by_id, this selection is not kept when nothing matches: the box starts on
    // P-811 at index 1 and 5 moves it to index 0.
    QTest::newRow("no match") << QVariant(5) << 0 << QVariant();
    QTest::newRow("not an integer") << QVariant(QStringLiteral("812x")) << 0 << QVariant();
    QTest::newRow("empty") << QVariant() << 0 << QVariant();
}

void SelectionTest::documentSelectionFallsBackToCreateNew() {
    QFETCH(QVariant, id);
    QFETCH(int, current);
    QFETCH(QVariant, selected);
    QComboBox combo;
    // This entry has no data, so no ID is read while it is current. It has to come first, because
    // the rows without a match expect index 0.
    combo.addItem(QStringLiteral("Создать новый"));
    combo.addItem(QStringLiteral("P-811"), QVariant(qint64(811)));
    combo.addItem(QStringLiteral("P-812"), QVariant(qint64(812)));
    combo.setCurrentIndex(1);
    select_purchase_doc_by_id(&combo, id);
    QCOMPARE(combo.currentIndex(), current);
    QCOMPARE(id_variant(selected_purchase_doc_id(&combo)), selected);
}

void SelectionTest::configuredIdIsAWholeNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("id");
    QTest::newRow("1") << QStringLiteral("1") << QVariant(qint64(1));
    QTest::newRow("blanks") << QStringLiteral(" 4 ") << QVariant(qint64(4));
    // Text with a decimal point is no ID even if its value is whole, the same rule as for text
    // held by an entry.
    QTest::newRow("2.0") << QStringLiteral("2.0") << QVariant();
    QTest::newRow("empty") << QString() << QVariant();
    QTest::newRow("letters") << QStringLiteral("retail") << QVariant();
}

void SelectionTest::configuredIdIsAWholeNumber() {
    QFETCH(QString, text);
    QFETCH(QVariant, id);
    QCOMPARE(id_variant(configured_id(text)), id);
}

void SelectionTest::typedTextEndsAsAnEntryName_data() {
    QTest::addColumn<bool>("with_entries");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("by_return"); // else the box loses the keyboard
    QTest::addColumn<int>("index");
    // Case and outer blanks do not count, so " АО ВЕГА " finds the entry at index 2. A text that
    // names no entry gives way to the current one, here index 0.
    QTest::newRow("other case, Return") << true << QStringLiteral("ип петров") << true << 1;
    QTest::newRow("other case and blanks, focus lost") << true << QStringLiteral(" АО ВЕГА ") << false << 2;
    QTest::newRow("unknown, Return") << true << QStringLiteral("Петров и сыновья") << true << 0;
    QTest::newRow("unknown, focus lost") << true << QStringLiteral("Nobody") << false << 0;
    QTest::newRow("emptied, focus lost") << true << QString() << false << 0;
    // With no entry to go back to, the index stays -1 and the text must end empty.
    QTest::newRow("no entries") << false << QStringLiteral("Nobody") << true << -1;
}

void SelectionTest::typedTextEndsAsAnEntryName() {
    QFETCH(bool, with_entries);
    QFETCH(QString, typed);
    QFETCH(bool, by_return);
    QFETCH(int, index);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    // By default, Return in an editable box adds the typed text as a new entry, which would give
    // an unknown name an index of its own.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr); // the keys reach the box as typed
    if (with_entries) {
        combo->addItem(QStringLiteral("ООО Альфа"), 1);
        combo->addItem(QStringLiteral("ИП Петров"), 2);
        combo->addItem(QStringLiteral("АО Вега"), 3);
    }
    auto* next_field = new QLineEdit(&window);
    layout->addWidget(combo);
    layout->addWidget(next_field);
    accept_only_entry_names(combo);
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only in an active window, so the focus checks below would
    // time out without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    combo->setFocus();
    QTRY_VERIFY(combo->lineEdit()->hasFocus());

    // The box starts with the name of entry 0. Clearing it lets the typed text stand alone, and
    // with an empty typed value this is the whole edit.
    combo->lineEdit()->selectAll();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
    for (const QChar c : typed) { // keyClicks takes Latin-1 only
        QTest::sendKeyEvent(QTest::Click, combo->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCOMPARE(combo->currentText(), typed); // the box shows what is typed while typing
    if (by_return) {
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    } else {
        next_field->setFocus();
        // Events keep running until the focus has moved, so the box has lost it before the result
        // is compared.
        QTRY_VERIFY(next_field->hasFocus());
    }
    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(combo->currentText(), index >= 0 ? combo->itemText(index) : QString());
}

TALDOR_REGISTER_TEST(SelectionTest);
#include "selection_test.moc"
