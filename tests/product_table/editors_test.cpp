/*
 * Drives the in-cell editors of the product table by simulated keys and checks both what an editor
 * shows and what the model holds afterwards. A typical test fills a grid, shows it, makes a cell
 * current so that its editor opens, types, leaves with Tab or Return, and reads the cell back. The
 * commit is checked after settle(), so a comparison placed before that call sees the state prior
 * to it. Number, plain text, digit-only, unit and group editors are covered, along with cells that
 * must open none. Tests keep their grids local, so none depends on another having run.
 */
#include "common/numbers.h"
#include "grid_fixture.h"
#include "product_table/group_delegate.h"
#include "product_table/line_edit_delegates.h"
#include "support/test_registry.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace taldor;
using taldor::testing::GridFixture;
using taldor::testing::settle;
using taldor::testing::type_text;
using taldor::testing::Writes;

namespace {

// Moves the current cell there, which opens its editor as the user's Tab or click would.
QWidget* open_editor(GridFixture& grid, int row, int column) {
    // indexWidget() gives null when the cell has no editor open, which readOnlyCellsOpenNoEditor
    // relies on. settle() has to come before the lookup so that the editor is in place by then.
    const QModelIndex index = grid->product_model()->index(row, column);
    grid->setCurrentIndex(index);
    settle();
    return grid->indexWidget(index);
}

// The cast yields null both when no editor opened and when the editor is of another kind, so
// callers check the pointer with QVERIFY before using it.
QLineEdit* open_line_edit(GridFixture& grid, int row, int column) {
    return qobject_cast<QLineEdit*>(open_editor(grid, row, column));
}

// Null for a missing editor or one that is not a combo box, as with open_line_edit.
QComboBox* open_combo(GridFixture& grid, int row, int column) {
    return qobject_cast<QComboBox*>(open_editor(grid, row, column));
}

// Replaces the editor's (selected) text by typing, then leaves the cell with Tab.
void type_and_tab(QLineEdit* editor, const QString& text) {
    editor->selectAll();
    // Typing an empty string sends no key at all and would leave the selected text standing, so
    // the empty case deletes it with Backspace.
    if (text.isEmpty()) {
        QTest::keyClick(editor, Qt::Key_Backspace);
    }
    type_text(editor, text);
    QTest::keyClick(editor, Qt::Key_Tab);
    settle();
}

// Lists the entries in display order, including one a picker puts in itself, such as the typed
// text or the cell's own value.
QStringList items_of(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items.append(combo->itemText(i));
    }
    return items;
}

// Two of the four share the "Одежда/" prefix, so one filter can match several entries and another
// just one. The order matters too: the first entry is what an empty cell opens with.
const QStringList GROUPS{QStringLiteral("Одежда/Платья"), QStringLiteral("Обувь"),
                         QStringLiteral("Одежда/Юбки"), QStringLiteral("Аксессуары")};

} // namespace

// Qt Test runs each private slot as a test, except that a slot named like another plus "_data"
// supplies that other slot's rows. The class has no fields; whatever a test needs is built inside
// it.
class EditorsTest : public QObject {
    Q_OBJECT

private slots:
    void numericEditorCommits_data();
    void numericEditorCommits();
    void numericEditorLoadsShortestTextSelected();
    void leavingTheMarkUpEditorRoundsIt();
    void passingThroughAQuantityRoundsIt();
    void plainEditorsCarryTheirPlaceholders_data();
    void plainEditorsCarryTheirPlaceholders();
    void digitValidatorsRefuseWhileTyping_data();
    void digitValidatorsRefuseWhileTyping();
    void returnInBarcodeAndCodeReachesTheGrid_data();
    void returnInBarcodeAndCodeReachesTheGrid();
    void tabInBarcodeCommitsWithoutSignal();
    void storedTextBeyondTheValidatorStillCommits();
    void typedNumberBeyondTheRangeIsClamped();
    void unitPickerCarriesLabelAndId();
    void unitPickerStoresTypedLabelWithCurrentId();
    void groupPickerFiltersWhileTyping();
    void groupPickerRemembersTheLastGroup();
    void groupPickerKeepsTheKeyboardWhileItsListIsOpen();
    void emptyGroupCellOpensWithTheFirstGroup();
    void groupPickerWithoutOptionsStoresNothing();
    void groupOptionsAreCleaned();
    void readOnlyCellsOpenNoEditor();
};

// "setup" is written to row 0 before the editor opens, "typed" goes in through the keyboard, and
// "stored" is what the cell must hold after Tab.
void EditorsTest::numericEditorCommits_data() {
    QTest::addColumn<int>("qty_decimals");
    QTest::addColumn<Writes>("setup");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");

    QTest::newRow("quantity comma at precision 2") << 2 << Writes{} << int(COL_QTY) << "1,5" << 1.5;
    // At precision 0 this and the next row pin ties to the even neighbour: 1.5 goes up to 2, while
    // 2.5 goes down to 2, where rounding half up would give 3.
    QTest::newRow("quantity comma at precision 0") << 0 << Writes{} << int(COL_QTY) << "1,5" << 2.0;
    QTest::newRow("quantity tie to even") << 0 << Writes{} << int(COL_QTY) << "2,5" << 2.0;
    QTest::newRow("quantity exponent") << 2 << Writes{} << int(COL_QTY) << " 1e2 " << 100.0;
    // Rows that expect 0 from unreadable or empty text start from 5, so the result shows that 0
    // was really written and not that the old value survived.
    QTest::newRow("letters give 0") << 0 << Writes{{COL_QTY, 5}} << int(COL_QTY) << "abc" << 0.0;
    QTest::newRow("grouped digits give 0") << 0 << Writes{{COL_QTY, 5}} << int(COL_QTY) << "1 000" << 0.0;
    QTest::newRow("currency sign gives 0") << 0 << Writes{{COL_QTY, 5}} << int(COL_QTY) << "12р" << 0.0;
    QTest::newRow("empty gives 0") << 0 << Writes{{COL_QTY, 5}} << int(COL_QTY) << "" << 0.0;
    // Cost is held between 0 and 1000000. The start value of 7 shows that -5 was turned into 0
    // rather than rejected with the old cost kept.
    QTest::newRow("cost below minimum") << 0 << Writes{{COL_COST, 7}} << int(COL_COST) << "-5" << 0.0;
    QTest::newRow("cost above maximum") << 0 << Writes{} << int(COL_COST) << "2000000" << 1000000.0;
    // Amount columns have a higher ceiling than the cost column: 2000000 is kept here, while the
    // row above cuts the same number to 1000000. The limit for amounts is 10000000.
    QTest::newRow("cost amount within its maximum")
        << 0 << Writes{{COL_QTY, 1}} << int(COL_COST_AMOUNT) << "2000000" << 2000000.0;
    QTest::newRow("cost amount above its maximum")
        << 0 << Writes{{COL_QTY, 1}} << int(COL_COST_AMOUNT) << "20000000" << 10000000.0;
    QTest::newRow("price amount above its maximum")
        << 0 << Writes{{COL_QTY, 1}} << int(COL_PRICE_AMOUNT) << "20000000" << 10000000.0;
    QTest::newRow("mark-up above maximum") << 0 << Writes{} << int(COL_MARGIN) << "1500" << 1000.0;
    // The mark-up keeps two decimals whatever the quantity precision, which is 0 in this row.
    // 12,345 must end as 12.35 and not 12.34.
    QTest::newRow("mark-up two decimals") << 0 << Writes{} << int(COL_MARGIN) << "12,345" << 12.35;
}

void EditorsTest::numericEditorCommits() {
    QFETCH(int, qty_decimals);
    QFETCH(Writes, setup);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    GridFixture grid(qty_decimals, 0);
    // Done before show() and before the editor opens, so the editor loads the prepared value.
    for (const auto& [setup_column, value] : setup) {
        grid->set_text(0, setup_column, value);
    }
    grid.show();
    QLineEdit* editor = open_line_edit(grid, 0, column);
    QVERIFY(editor);
    QVERIFY(editor->alignment() & Qt::AlignRight);
    // Without a validator, text such as "abc" can be typed in full and reach the commit, where it
    // becomes 0. A validator would refuse the keys, and the rows expecting 0 would no longer test
    // the conversion.
    QVERIFY(editor->validator() == nullptr);
    type_and_tab(editor, typed);
    // QCOMPARE compares doubles with a relative tolerance, so an expected 0.0 is met only by an
    // exact zero.
    QCOMPARE(grid.edit(0, column).toDouble(), stored);
}

// A whole number loads with one decimal, 100 as "100.0", and fully selected, so that the first key
// typed replaces it.
void EditorsTest::numericEditorLoadsShortestTextSelected() {
    GridFixture grid(0, 0);
    grid->set_number(0, COL_COST, 100);
    grid.show();
    QLineEdit* editor = open_line_edit(grid, 0, COL_COST);
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("100.0"));
    QCOMPARE(editor->selectedText(), QStringLiteral("100.0"));
}

// Visiting a cell is not neutral: Tab commits even when nothing was typed. Cost 300 and price 401
// give a mark-up of 33.666..., which is stored as 33.67 on leaving, and the price follows as 300 ×
// 1.3367 = 401.01.
void EditorsTest::leavingTheMarkUpEditorRoundsIt() {
    GridFixture grid(0, 2);
    grid->set_number(0, COL_COST, 300);
    grid->set_number(0, COL_PRICE, 401);
    grid.show();
    QLineEdit* editor = open_line_edit(grid, 0, COL_MARGIN);
    QVERIFY(editor);
    // The editor shows the unrounded value down to its last digit, so the expectation repeats the
    // calculation, (401 - 300) / 300 × 100, instead of spelling out a literal.
    QCOMPARE(editor->text(), shortest_qtext(101.0 / 300.0 * 100.0));
    QTest::keyClick(editor, Qt::Key_Tab);
    settle();
    QCOMPARE(grid.row(0).margin_percent, 33.67);
    QCOMPARE(grid.row(0).price, 401.01);
}

void EditorsTest::passingThroughAQuantityRoundsIt() {
    GridFixture grid(0, 0);
    // Loading from JSON leaves 2.5 in place although the quantity precision is 0, which gives the
    // editor an unrounded value to start from. Leaving the cell then rounds the tie to the even 2.
    grid->replace_with_dicts(nlohmann::ordered_json::parse(R"([{"quantity": 2.5}])"));
    grid.show();
    QLineEdit* editor = open_line_edit(grid, 0, COL_QTY);
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("2.5"));
    QTest::keyClick(editor, Qt::Key_Tab);
    settle();
    QCOMPARE(grid.row(0).quantity, 2.0);
    // Tab moved on and opened the next editor.
    QCOMPARE(grid->currentIndex().column(), int(COL_COST));
    QVERIFY(grid->indexWidget(grid->currentIndex()) != nullptr);
}

void EditorsTest::plainEditorsCarryTheirPlaceholders_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("articul") << int(COL_ARTICUL) << "articul";
    QTest::newRow("name") << int(COL_NAME) << "name";
    QTest::newRow("description") << int(COL_DESCRIPTION) << "description";
    QTest::newRow("color") << int(COL_COLOR) << "color";
    QTest::newRow("size") << int(COL_SIZE) << "size";
    QTest::newRow("barcode") << int(COL_BARCODE) << "Штрихкод";
    QTest::newRow("code") << int(COL_CODE) << "код";
    QTest::newRow("icps") << int(COL_ICPS) << "ICPS";
}

// The stored and typed samples are digits so that the same text suits the digit-only columns as
// well as the free-text ones. "  42 " already reaches the editor trimmed, as the selected text
// shows.
void EditorsTest::plainEditorsCarryTheirPlaceholders() {
    QFETCH(int, column);
    QFETCH(QString, placeholder);
    GridFixture grid;
    grid->set_text(0, column, QStringLiteral("  42 "));
    grid.show();
    QLineEdit* editor = open_line_edit(grid, 0, column);
    QVERIFY(editor);
    QCOMPARE(editor->placeholderText(), placeholder);
    QCOMPARE(editor->selectedText(), QStringLiteral("42"));
    type_and_tab(editor, QStringLiteral(" 7 "));
    QCOMPARE(grid->get_text(0, column), QStringLiteral("7")); // the model trims
}

// "kept" is what remains once the refused keys are dropped. A refusal does not stop the typing: in
// "12a3" the letter is lost and the 3 still goes in.
void EditorsTest::digitValidatorsRefuseWhileTyping_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    const QString seventeen = QStringLiteral("12345678901234567");
    QTest::newRow("code refuses a letter") << int(COL_CODE) << "12a3"
                                           << "123";
    QTest::newRow("code refuses a seventeenth digit") << int(COL_CODE) << seventeen << seventeen.left(16);
    // The middle character is a digit by Unicode but not one of 0 to 9. A check that accepts every
    // Unicode digit would let it through.
    QTest::newRow("code refuses other scripts' digits") << int(COL_CODE) << QStringLiteral("1٣2") << "12";
    // Same seventeen digits as in the code row above, where the last one is refused: the code
    // takes 16 digits, the ICPS 17.
    QTest::newRow("icps takes seventeen digits") << int(COL_ICPS) << seventeen << seventeen;
    QTest::newRow("icps refuses an eighteenth digit")
        << int(COL_ICPS) << seventeen + QLatin1Char('8') << seventeen;
    QTest::newRow("icps refuses a blank") << int(COL_ICPS) << "12 3"
                                          << "123";
}

void EditorsTest::digitValidatorsRefuseWhileTyping() {
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    GridFixture grid;
    grid.show();
    QLineEdit* editor = open_line_edit(grid, 0, column);
    QVERIFY(editor);
    // Keys arrive one by one, so the validator judges the text after each of them. Setting the
    // text in one go would bypass it.
    type_text(editor, typed);
    QCOMPARE(editor->text(), kept);
    if (column == COL_ICPS) {
        QVERIFY(editor->alignment() & Qt::AlignRight);
    }
    QTest::keyClick(editor, Qt::Key_Tab);
    settle();
    QCOMPARE(grid->get_text(0, column), kept);
}

// "reported" is the text carried by the signal. The barcode loses its outer blanks, the code keeps
// its leading zeros because it is text, and an empty barcode is reported as well.
void EditorsTest::returnInBarcodeAndCodeReachesTheGrid_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reported");
    QTest::newRow("barcode") << int(COL_BARCODE) << "  4600000000001 "
                             << "4600000000001";
    QTest::newRow("empty barcode") << int(COL_BARCODE) << ""
                                   << "";
    QTest::newRow("code") << int(COL_CODE) << "0042"
                          << "0042";
}

void EditorsTest::returnInBarcodeAndCodeReachesTheGrid() {
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, reported);
    GridFixture grid;
    // Row 3 is the target, so the row number in the signal cannot be mistaken for a default 0.
    for (int i = 0; i < 3; ++i) {
        grid->add_empty_row();
    }
    grid.show();
    QSignalSpy barcodes(grid.table.get(), &ProductTable::barcodeEntered);
    QSignalSpy codes(grid.table.get(), &ProductTable::codeEntered);
    // An untouched cell reads as an empty string, so a different start value is needed to tell
    // "the cell was still empty at the signal" from "the slot never ran".
    QString cell_at_signal = QStringLiteral("<no signal>");
    // Runs inside the emit, since sender and receiver share a thread, and so captures the cell as
    // it was at that moment.
    const auto remember_cell = [&](int row, const QString&) { cell_at_signal = grid->get_text(row, column); };
    connect(grid.table.get(), &ProductTable::barcodeEntered, this, remember_cell);
    connect(grid.table.get(), &ProductTable::codeEntered, this, remember_cell);

    QLineEdit* editor = open_line_edit(grid, 3, column);
    QVERIFY(editor);
    type_text(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);
    // References, because QSignalSpy cannot be copied. The second one checks that Return in one
    // column does not also raise the other column's signal.
    QSignalSpy& expected = column == COL_BARCODE ? barcodes : codes;
    QSignalSpy& other = column == COL_BARCODE ? codes : barcodes;
    QCOMPARE(expected.count(), 1);
    QCOMPARE(other.count(), 0);
    QCOMPARE(expected.first().at(0).toInt(), 3);
    QCOMPARE(expected.first().at(1).toString(), reported);
    QCOMPARE(cell_at_signal, QString()); // reported before the editor's own commit
    // The cell receives the text only after its signal, so a slot that needs it must use the
    // signal's argument and not read the cell.
    settle();
    QCOMPARE(grid->get_text(3, column), reported);
}

// Return alone reports a barcode. Tab stores the text just the same but stays silent, so moving
// through the row does not look like an entry.
void EditorsTest::tabInBarcodeCommitsWithoutSignal() {
    GridFixture grid;
    grid.show();
    QSignalSpy barcodes(grid.table.get(), &ProductTable::barcodeEntered);
    QLineEdit* editor = open_line_edit(grid, 0, COL_BARCODE);
    QVERIFY(editor);
    type_and_tab(editor, QStringLiteral("123"));
    QCOMPARE(barcodes.count(), 0);
    QCOMPARE(grid->get_text(0, COL_BARCODE), QStringLiteral("123"));
}

// A QLineEdit whose validator does not accept its text normally ignores Return and holds back
// editingFinished. Values already in the model may break the typing rules, and they must still be
// reported, committed and left unharmed.
void EditorsTest::storedTextBeyondTheValidatorStillCommits() {
    GridFixture grid;
    grid->add_empty_row();
    const QString long_code = QStringLiteral("12345678901234567"); // 17 digits, the code takes 16
    grid->set_text(0, COL_CODE, long_code);
    // Breaks the ICPS rules twice, with characters that are not digits and with more than 17
    // digits.
    grid->set_text(1, COL_ICPS, QStringLiteral("A-123456789012345678"));
    grid.show();
    QSignalSpy codes(grid.table.get(), &ProductTable::codeEntered);

    QLineEdit* code_editor = open_line_edit(grid, 0, COL_CODE);
    QVERIFY(code_editor);
    QTest::keyClick(code_editor, Qt::Key_Return);
    QCOMPARE(codes.count(), 1);
    QCOMPARE(codes.first().at(1).toString(), long_code);
    settle();
    QCOMPARE(grid->get_text(0, COL_CODE), long_code);

    // Typing is still restricted: a letter or an 18th digit does not go in.
    QVERIFY(open_line_edit(grid, 0, COL_NAME));
    // Making the current cell current again changes nothing in Qt, so the detour through the name
    // column ensures a real move back and a newly opened editor.
    code_editor = open_line_edit(grid, 0, COL_CODE);
    QVERIFY(code_editor);
    // Drops the selection and puts the cursor at the end. With the text still selected, the 8
    // would replace the whole code instead of being tried as one digit more.
    code_editor->end(false);
    QTest::keyClicks(code_editor, QStringLiteral("8x"));
    QCOMPARE(code_editor->text(), long_code);

    QLineEdit* icps_editor = open_line_edit(grid, 1, COL_ICPS);
    QVERIFY(icps_editor);
    QTest::keyClick(icps_editor, Qt::Key_Tab);
    settle();
    QCOMPARE(grid->currentIndex().column(), COL_ID); // Tab moved on instead of being swallowed
    QCOMPARE(grid->get_text(1, COL_ICPS), QStringLiteral("A-123456789012345678"));
}

// Both numbers are too large for a double, which ends near 1.8e308. They must land on the nearer
// limit of the cost range and not be treated as unreadable, which would give 0 for both. The
// second pass starts from 1000000, so its 0 is a real change.
void EditorsTest::typedNumberBeyondTheRangeIsClamped() {
    GridFixture grid;
    grid.show();
    for (const auto& [typed, stored] : {std::pair{"1e400", 1000000.0}, std::pair{"-1e400", 0.0}}) {
        QLineEdit* editor = open_line_edit(grid, 0, COL_COST);
        QVERIFY(editor);
        type_and_tab(editor, QString::fromLatin1(typed));
        QCOMPARE(grid->get_number(0, COL_COST), stored);
    }
}

void EditorsTest::unitPickerCarriesLabelAndId() {
    GridFixture grid;
    grid->add_empty_row();
    grid->set_unit_options(
        {{QStringLiteral("шт"), 1}, {QStringLiteral("кг"), 2}, {QStringLiteral("м"), std::nullopt}});
    // This unit is not among the options. The picker must still offer it, or opening the cell
    // would lose the label and its id.
    grid->set_unit(0, QStringLiteral("упак"), 9);
    grid.show();

    QComboBox* combo = open_combo(grid, 0, COL_UNIT);
    QVERIFY(combo);
    QVERIFY(combo->isEditable());
    QCOMPARE(combo->insertPolicy(), QComboBox::NoInsert);
    // The order is the dash for no unit, then the cell's own unit, then the options as given.
    // Hence index 1 is current, and its item data holds the id 9.
    QCOMPARE(items_of(combo), (QStringList{QStringLiteral("—"), QStringLiteral("упак"), QStringLiteral("шт"),
                                           QStringLiteral("кг"), QStringLiteral("м")}));
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(combo->itemData(1).toInt(), 9);
    combo->setCurrentIndex(0);
    QTest::keyClick(combo, Qt::Key_Tab);
    settle();
    // Choosing the dash stores the dash itself as the label, and the former id 9 is cleared with
    // it.
    QCOMPARE(grid->get_unit(0), (UnitValue{QStringLiteral("—"), std::nullopt}));
    QCOMPARE(grid.display(0, COL_UNIT), QStringLiteral("—"));

    combo = open_combo(grid, 1, COL_UNIT);
    QVERIFY(combo);
    QCOMPARE(combo->currentIndex(), 0); // an empty label opens on "—"
    // The id travels with the item, so picking "кг" stores its 2 without any lookup by label.
    combo->setCurrentIndex(combo->findText(QStringLiteral("кг")));
    QTest::keyClick(combo, Qt::Key_Tab);
    settle();
    QCOMPARE(grid->get_unit(1), (UnitValue{QStringLiteral("кг"), 2}));
}

// Label and id come from different places: the label is the trimmed text, the id belongs to the
// item still current. Typing "пара" over "шт" leaves index 1 current, so the new label is stored
// with id 1.
void EditorsTest::unitPickerStoresTypedLabelWithCurrentId() {
    GridFixture grid;
    grid->set_unit_options({{QStringLiteral("шт"), 1}});
    grid->set_unit(0, QStringLiteral("шт"), 1);
    grid.show();
    QComboBox* combo = open_combo(grid, 0, COL_UNIT);
    QVERIFY(combo);
    QCOMPARE(combo->currentIndex(), 1);
    combo->lineEdit()->selectAll();
    type_text(combo->lineEdit(), QStringLiteral(" пара "));
    QTest::keyClick(combo, Qt::Key_Tab);
    settle();
    QCOMPARE(grid->get_unit(0), (UnitValue{QStringLiteral("пара"), 1}));
}

void EditorsTest::groupPickerFiltersWhileTyping() {
    GridFixture grid;
    grid->set_group_options(GROUPS);
    grid.show();
    QComboBox* combo = open_combo(grid, 0, COL_GROUP);
    QVERIFY(combo);
    QCOMPARE(combo->maxVisibleItems(), 20);
    QCOMPARE(combo->currentText(), GROUPS.first());
    // The text opens selected, so the typing below replaces it without a selectAll().
    QCOMPARE(combo->lineEdit()->selectedText(), GROUPS.first());

    // Matching ignores letter case: "ОДЕ" finds both "Одежда/..." groups. The typed text becomes
    // the first entry and stays exactly as typed, with nothing completed into it.
    type_text(combo->lineEdit(), QStringLiteral("ОДЕ"));
    QCOMPARE(combo->lineEdit()->text(), QStringLiteral("ОДЕ"));
    QCOMPARE(items_of(combo), (QStringList{QStringLiteral("ОДЕ"), QStringLiteral("Одежда/Платья"),
                                           QStringLiteral("Одежда/Юбки")}));
    // While filtering, no entry counts as chosen, not even the one holding the typed text.
    QCOMPARE(combo->currentIndex(), -1);
    QVERIFY(combo->view()->isVisible());
    // Closed by hand so that the visibility check further down tells whether the new text opened
    // the list, not whether it was left open.
    combo->hidePopup();

    // Text that matches nothing lists nothing else and opens no pop-up.
    combo->lineEdit()->selectAll();
    type_text(combo->lineEdit(), QStringLiteral("zz"));
    QCOMPARE(items_of(combo), QStringList{QStringLiteral("zz")});
    QVERIFY(!combo->view()->isVisible());

    // Deleting the text lists every group again.
    combo->lineEdit()->selectAll();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
    // With no text there is no typed entry on top either, so the list equals the options in their
    // own order.
    QCOMPARE(items_of(combo), GROUPS);
    combo->hidePopup();
}

// Keys are sent to the list view here, not to the line edit, because an open pop-up takes the
// keyboard. Letters and Backspace must both be passed on, and the filter must follow: "жен"
// matches the first and third groups but not "Обувь".
void EditorsTest::groupPickerKeepsTheKeyboardWhileItsListIsOpen() {
    const QStringList groups{QStringLiteral("Женская одежда/Платья длинные вечерние и коктейльные"),
                             QStringLiteral("Обувь"), QStringLiteral("Женская обувь")};
    GridFixture grid;
    grid->set_group_options(groups);
    grid.show();
    QComboBox* combo = open_combo(grid, 0, COL_GROUP);
    QVERIFY(combo);
    combo->lineEdit()->selectAll();
    type_text(combo->lineEdit(), QStringLiteral("ж"));
    QVERIFY(combo->view()->isVisible());
    // The open list has the keyboard now; what it is typed must still reach the text.
    type_text(combo->view(), QStringLiteral("ен"));
    QCOMPARE(combo->lineEdit()->text(), QStringLiteral("жен"));
    QCOMPARE(items_of(combo), (QStringList{QStringLiteral("жен"), groups.at(0), groups.at(2)}));
    QTest::keyClick(combo->view(), Qt::Key_Backspace);
    QCOMPARE(combo->lineEdit()->text(), QStringLiteral("же"));
    QVERIFY(combo->view()->isVisible());
    // The first group is the longest, so a list at least as wide as its text can show all the
    // names uncut.
    QVERIFY(combo->view()->width() >= combo->view()->fontMetrics().horizontalAdvance(groups.at(0)));
    combo->hidePopup();
}

void EditorsTest::groupPickerRemembersTheLastGroup() {
    GridFixture grid;
    grid->add_empty_row();
    grid->add_empty_row();
    grid->set_group_options(GROUPS);
    grid.show();
    QComboBox* combo = open_combo(grid, 0, COL_GROUP);
    QVERIFY(combo);
    type_text(combo->lineEdit(), QStringLiteral("юбк"));
    combo->hidePopup();
    QCOMPARE(items_of(combo), (QStringList{QStringLiteral("юбк"), QStringLiteral("Одежда/Юбки")}));
    // Index 0 is the typed "юбк", index 1 the single match.
    combo->setCurrentIndex(1); // picked from the list
    QTest::keyClick(combo, Qt::Key_Tab);
    settle();
    QCOMPARE(grid->get_text(0, COL_GROUP), QStringLiteral("Одежда/Юбки"));

    // An empty cell of another row opens holding the remembered group, selected.
    combo = open_combo(grid, 1, COL_GROUP);
    QVERIFY(combo);
    settle();
    // This differs from the first option, which an empty cell would otherwise open with, so it can
    // only come from the choice made in row 0.
    QCOMPARE(combo->lineEdit()->text(), QStringLiteral("Одежда/Юбки"));
    QCOMPARE(combo->lineEdit()->selectedText(), QStringLiteral("Одежда/Юбки"));
    QVERIFY(!combo->view()->isVisible());
    // Nothing is typed in this row: Tab alone stores the group that was filled in.
    QTest::keyClick(combo, Qt::Key_Tab);
    settle();
    QCOMPARE(grid->get_text(1, COL_GROUP), QStringLiteral("Одежда/Юбки"));

    // A cell with a group of its own opens on it, in the option's letter case when it is one.
    grid->set_text(2, COL_GROUP, QStringLiteral("обувь"));
    combo = open_combo(grid, 2, COL_GROUP);
    QVERIFY(combo);
    settle();
    QCOMPARE(combo->currentText(), QStringLiteral("Обувь"));
    // A group outside the options is put on top of the list and made current, so opening the cell
    // does not swap it for a known or remembered one.
    grid->set_text(0, COL_GROUP, QStringLiteral("Прочее"));
    combo = open_combo(grid, 0, COL_GROUP);
    QVERIFY(combo);
    QCOMPARE(combo->itemText(0), QStringLiteral("Прочее"));
    QCOMPARE(combo->currentIndex(), 0);
}

// Before any group has been chosen, an empty cell offers the first option. Leaving with Tab stores
// it, so merely passing through an empty group cell fills it.
void EditorsTest::emptyGroupCellOpensWithTheFirstGroup() {
    GridFixture grid;
    grid->set_group_options(GROUPS);
    grid.show();
    QComboBox* combo = open_combo(grid, 0, COL_GROUP);
    QVERIFY(combo);
    settle();
    QCOMPARE(combo->currentText(), GROUPS.first());
    QTest::keyClick(combo, Qt::Key_Tab);
    settle();
    QCOMPARE(grid->get_text(0, COL_GROUP), GROUPS.first());
}

void EditorsTest::groupPickerWithoutOptionsStoresNothing() {
    GridFixture grid;
    grid.show();
    // Created after the grid is set up, so it counts only what opening and leaving the editor
    // cause. The cell's text alone could not tell an untouched cell from one overwritten with an
    // empty string.
    QSignalSpy changed(grid->product_model(), &QAbstractItemModel::dataChanged);
    QComboBox* combo = open_combo(grid, 0, COL_GROUP);
    QVERIFY(combo);
    QCOMPARE(combo->count(), 0);
    QCOMPARE(combo->currentText(), QString());
    QTest::keyClick(combo, Qt::Key_Tab);
    settle();
    QCOMPARE(grid->get_text(0, COL_GROUP), QString());
    QCOMPARE(changed.count(), 0);
}

// The table hands back the list exactly as given, while the delegate works with a tidied copy:
// entries trimmed, blank ones dropped, repeats removed, order kept. Trimming comes before the
// comparison, so " A " and "A" become one entry.
void EditorsTest::groupOptionsAreCleaned() {
    ProductTable table;
    const QStringList given{QStringLiteral(" A "), QString(), QStringLiteral("A"), QStringLiteral("  "),
                            QStringLiteral("B")};
    table.set_group_options(given);
    QCOMPARE(table.group_options(), given);
    auto* delegate = qobject_cast<GroupDelegate*>(table.itemDelegateForColumn(COL_GROUP));
    QVERIFY(delegate);
    QCOMPARE(delegate->options(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

void EditorsTest::readOnlyCellsOpenNoEditor() {
    GridFixture grid;
    grid.show();
    for (int column : READ_ONLY_COLUMNS) {
        // A null result means that no widget was set on the cell at all, not merely one of another
        // type.
        QCOMPARE(open_editor(grid, 0, column), nullptr);
    }
    // Typing on a cell without an editor does not start editing.
    QTest::keyClick(grid.table.get(), Qt::Key_5);
    settle();
    QCOMPARE(grid->indexWidget(grid->currentIndex()), nullptr);
    // Line edits may exist as hidden children of the table, so the test checks that none is
    // visible instead of expecting an empty list.
    for (const QLineEdit* editor : grid->findChildren<QLineEdit*>()) {
        QVERIFY(!editor->isVisible());
    }
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file. It
// has to come after the class, since the generated code uses its full definition.
TALDOR_REGISTER_TEST(EditorsTest);
#include "editors_test.moc"
