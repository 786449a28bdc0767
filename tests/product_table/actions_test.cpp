/*
 * Drives the buttons of the grid's actions column with simulated mouse, key and help events and
 * checks the rows that result. Each test builds its own GridFixture, and mouse positions come from
 * the delegate's own geometry, so the grid must be shown before a position is computed. Where a
 * deletion asks a question, the answer is queued in ScriptedPrompts before the event is sent,
 * because the question comes up while the event is handled. Row order is then compared as a list
 * of names.
 */
#include "grid_fixture.h"
#include "product_table/row_actions_delegate.h"
#include "support/scripted_prompts.h"
#include "support/test_registry.h"

#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

using namespace taldor;
using taldor::testing::fill_names;
using taldor::testing::GridFixture;
using taldor::testing::names_of;
using taldor::testing::ScriptedPrompts;
using taldor::testing::settle;

namespace {

// The enum value doubles as the button's slot from left to right, so reordering RowAction moves
// every simulated click. The result is in viewport coordinates, as visualRect returns them.
QPoint button_center(GridFixture& grid, int row, RowAction action) {
    const QRect cell = grid->visualRect(grid->product_model()->index(row, COL_ACTIONS));
    return RowActionsDelegate::button_rect(cell, static_cast<int>(action)).center();
}

// An item view receives its mouse events on the viewport, so the click goes there and not to the
// table itself.
void click(GridFixture& grid, int row, RowAction action) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, button_center(grid, row, action));
    settle();
}

// With three different names, row 1 has a neighbour on both sides, so a copy or deletion in the
// wrong place changes the list.
const QStringList ABC{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

} // namespace

// Qt Test runs the private slots in declaration order and feeds each test from the slot of the
// same name ending in _data, if there is one.
class RowActionsTest : public QObject {
    Q_OBJECT

private slots:
    void buttonsArePaintedNotWidgets();
    void duplicateButtonCopiesTheRow();
    void deleteButtonAsksFirst_data();
    void deleteButtonAsksFirst();
    void deleteQuestionIsAskedOnTheCurrentRow();
    void deletingTheOnlyRowLeavesABlankOne();
    void variationsButtonUsesThePicker();
    void variationsButtonWithoutPickerDoesNothing();
    void pressAndReleaseMustHitTheSameButton();
    void keysTriggerTheButtons();
    void toolTipsNameTheButtons_data();
    void toolTipsNameTheButtons();
};

void RowActionsTest::buttonsArePaintedNotWidgets() {
    GridFixture grid;
    std::vector<nlohmann::ordered_json> rows(500, nlohmann::ordered_json{{"name", "x"}});
    grid->replace_with_dicts(rows);
    grid.show();
    QVERIFY(!grid->grab().isNull()); // paints every visible row's buttons
    // indexWidget returns null unless a widget was set on the cell; the recursive search below
    // also finds buttons nested in some other child.
    QCOMPARE(grid->indexWidget(grid->product_model()->index(0, COL_ACTIONS)), nullptr);
    QVERIFY(grid->viewport()->findChildren<QToolButton*>().isEmpty());
    QVERIFY(!grid->actions_delegate()->icon(RowAction::Delete).isNull());
    QVERIFY(!grid->actions_delegate()->icon(RowAction::Duplicate).isNull());
    QVERIFY(!grid->actions_delegate()->icon(RowAction::Variations).isNull());
}

void RowActionsTest::duplicateButtonCopiesTheRow() {
    GridFixture grid;
    fill_names(*grid, ABC);
    grid->set_number(1, COL_QTY, 4);
    grid.show();
    // The spy starts after the quantity is set, so it records only what the duplication emits.
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    click(grid, 1, RowAction::Duplicate);
    QCOMPARE(names_of(*grid), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b"),
                                           QStringLiteral("c")}));
    QVERIFY(totals.count() > 0);
    // Argument 0 is the quantity total: 4 from the original plus 4 from the copy gives 8, so the
    // copy carries the quantity and not just the name.
    QCOMPARE(totals.last().at(0).toDouble(), 8.0);
}

void RowActionsTest::deleteButtonAsksFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("yes") << int(QMessageBox::Yes) << QStringList{QStringLiteral("a"), QStringLiteral("c")};
    QTest::newRow("no") << int(QMessageBox::No) << ABC;
}

void RowActionsTest::deleteButtonAsksFirst() {
    QFETCH(int, answer);
    QFETCH(QStringList, names);
    GridFixture grid;
    fill_names(*grid, ABC);
    grid.show();
    ScriptedPrompts prompts;
    // Queued before the click, since the click itself brings up the question.
    prompts.expect_question(static_cast<QMessageBox::StandardButton>(answer));
    click(grid, 1, RowAction::Delete);
    QVERIFY(prompts.all_answered());
    // One record rules out a second question or a follow-up message.
    QCOMPARE(prompts.recorded().size(), 1);
    QCOMPARE(prompts.recorded().first().title, QStringLiteral("Удалить строку"));
    QCOMPARE(prompts.recorded().first().text, QStringLiteral("Удалить эту строку?"));
    // The default button is the one Enter presses, so Enter confirms the deletion.
    QCOMPARE(prompts.last_request().default_button, QMessageBox::Yes);
    QCOMPARE(prompts.last_request().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(names_of(*grid), names);
}

void RowActionsTest::deleteQuestionIsAskedOnTheCurrentRow() {
    GridFixture grid;
    fill_names(*grid, ABC);
    grid.show();
    grid->setCurrentIndex(grid->product_model()->index(0, COL_NAME));
    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::No);
    // The slot is called directly because a real mouse press would itself make row 2 current and
    // hide whether the handler does so.
    grid->_on_delete_clicked(QPersistentModelIndex(grid->product_model()->index(2, COL_ACTIONS)));
    QVERIFY(prompts.all_answered());
    // The answer was No, so the move from row 0 to row 2 cannot be a side effect of removing a
    // row.
    QCOMPARE(grid->currentRow(), 2);
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(grid->selectionModel()->selectedRows().first().row(), 2);
    QCOMPARE(names_of(*grid), ABC);
}

void RowActionsTest::deletingTheOnlyRowLeavesABlankOne() {
    GridFixture grid;
    grid->set_text(0, COL_NAME, QStringLiteral("only"));
    grid.show();
    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes);
    click(grid, 0, RowAction::Delete);
    // The grid keeps at least one row: after Yes the count is still 1 and only the content is
    // gone.
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->get_text(0, COL_NAME), QString());
}

void RowActionsTest::variationsButtonUsesThePicker() {
    GridFixture grid;
    fill_names(*grid, ABC);
    grid.show();
    QList<int> asked;
    // Two colours and one size make two combinations, so the clicked row turns into two rows.
    std::optional<ProductTable::VariationChoice> answer =
        ProductTable::VariationChoice{{QStringLiteral("red"), QStringLiteral("blue")}, {QStringLiteral("S")}};
    // The picker holds `answer` by reference, so changing the variable later changes what the
    // installed picker returns.
    grid->set_variation_picker([&](int row) {
        asked.append(row);
        return answer;
    });
    QVERIFY(grid->has_variation_picker());
    click(grid, 1, RowAction::Variations);
    QCOMPARE(asked, QList<int>{1});
    QCOMPARE(names_of(*grid), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b"),
                                           QStringLiteral("c")}));
    // The clicked row itself takes the first combination, red; the inserted row 2 takes blue, and
    // 3 rows become 4.
    QCOMPARE(grid->get_text(1, COL_COLOR), QStringLiteral("red"));
    QCOMPARE(grid->get_text(2, COL_COLOR), QStringLiteral("blue"));
    QCOMPARE(grid->get_text(2, COL_SIZE), QStringLiteral("S"));

    answer.reset(); // the user cancelled
    click(grid, 0, RowAction::Variations);
    // The picker was asked about row 0 as well, but its empty answer leaves the row count at 4.
    QCOMPARE(asked, (QList<int>{1, 0}));
    QCOMPARE(grid->rowCount(), 4);
}

void RowActionsTest::variationsButtonWithoutPickerDoesNothing() {
    GridFixture grid;
    grid.show();
    // Together with the row count, this catches both an edited cell and an inserted row.
    QSignalSpy changed(grid->product_model(), &QAbstractItemModel::dataChanged);
    click(grid, 0, RowAction::Variations);
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(changed.count(), 0);
}

void RowActionsTest::pressAndReleaseMustHitTheSameButton() {
    GridFixture grid;
    grid.show();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      button_center(grid, 0, RowAction::Duplicate));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                        button_center(grid, 0, RowAction::Variations));
    settle();
    // Had the press alone triggered Duplicate, there would now be 2 rows.
    QCOMPARE(grid->rowCount(), 1);
    // Right of the buttons the cell is empty.
    const QRect cell = grid->visualRect(grid->product_model()->index(0, COL_ACTIONS));
    // Slot 2 is the last button, so 10 pixels past its right edge no button is hit.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(RowActionsDelegate::button_rect(cell, 2).right() + 10, cell.center().y()));
    settle();
    QCOMPARE(grid->rowCount(), 1);
}

void RowActionsTest::keysTriggerTheButtons() {
    GridFixture grid;
    fill_names(*grid, {QStringLiteral("a"), QStringLiteral("b")});
    grid.show();
    grid->setFocus();
    // The key presses are sent with a cell of the actions column current, and they act on the
    // current row.
    grid->setCurrentIndex(grid->product_model()->index(0, COL_ACTIONS));
    settle();
    // The digit is the slot plus one: 1 duplicates and 3 deletes. Keys go to the table, which has
    // the focus, not to the viewport.
    QTest::keyClick(grid.table.get(), Qt::Key_1);
    QCOMPARE(names_of(*grid), (QStringList{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")}));
    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes);
    QTest::keyClick(grid.table.get(), Qt::Key_3);
    QVERIFY(prompts.all_answered());
    QCOMPARE(names_of(*grid), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void RowActionsTest::toolTipsNameTheButtons_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("tip");
    // These numbers are cast back to RowAction, so the rows also fix the order of the enumerators.
    QTest::newRow("duplicate") << 0 << "Дублировать строку";
    QTest::newRow("variations") << 1 << "Добавить вариации";
    QTest::newRow("delete") << 2 << "Удалить строку";
}

void RowActionsTest::toolTipsNameTheButtons() {
    QFETCH(int, button);
    QFETCH(QString, tip);
    GridFixture grid;
    grid.show();
    const QPoint position = button_center(grid, 0, static_cast<RowAction>(button));
    // The event needs both positions: the local one finds the cell and button, the global one
    // places the tip.
    QHelpEvent event(QEvent::ToolTip, position, grid->viewport()->mapToGlobal(position));
    QApplication::sendEvent(grid->viewport(), &event);
    QTRY_COMPARE(QToolTip::text(), tip);
    // The tool tip is shared by the whole application; left open, its text could still be there
    // when the next data row starts.
    QToolTip::hideText();
}

TALDOR_REGISTER_TEST(RowActionsTest);
#include "actions_test.moc"
