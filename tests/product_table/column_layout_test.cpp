// Column layout of the grid (visibility, stored column state) and the header menu's mass update.
#include "grid_fixture.h"
#include "product_table/column_state.h"
#include "product_table/mass_update.h"
#include "product_table/set_value_dialog.h"
#include "support/scripted_prompts.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <limits>

using namespace taldor;
using taldor::testing::GridFixture;
using taldor::testing::ScriptedPrompts;

namespace {

using Widths = QList<QPair<int, int>>;
using UnitOptions = QList<UnitValue>;
using Units = QList<UnitValue>;

// The width of a column nobody resized, and also the one a column gets when it was stored as
// hidden and is shown again.
constexpr int DEFAULT_WIDTH = 110;

// What the user does in the set-value dialog: the mode (numeric columns) and the text typed.
struct DialogEntry {
    // Stays empty for text columns and the unit column, whose dialog has no mode box.
    std::optional<MassUpdateMode> mode;
    QString text;
};

// qFail records the failure but does not leave the function as the QFAIL macro would, so callers
// still get a null pointer and must check for it.
SetValueDialog* as_set_value_dialog(QDialog& dialog) {
    auto* set_value = qobject_cast<SetValueDialog*>(&dialog);
    if (set_value == nullptr) {
        QTest::qFail("the dialog shown is not the set-value dialog", __FILE__, __LINE__);
    }
    return set_value;
}

void fill(SetValueDialog& dialog, const DialogEntry& entry) {
    // Without this check a text column would use a mode box that is null.
    if (entry.mode.has_value()) {
        // The box is addressed by position, so its entries must stand in the order of
        // mass_update_modes(). A mode missing from that list gives −1, which selects nothing.
        dialog.mode_combo()->setCurrentIndex(static_cast<int>(mass_update_modes().indexOf(*entry.mode)));
    }
    dialog.value_edit()->setText(entry.text);
}

// Fills the dialog, presses OK and answers with the dialog's result.
ScriptedPrompts::DialogScript fill_and_ok(const DialogEntry& entry) {
    // The entry is copied into the script because the script runs later, when a temporary passed
    // by the caller may be gone.
    return [entry](QDialog& dialog) {
        if (SetValueDialog* set_value = as_set_value_dialog(dialog)) {
            fill(*set_value, entry);
            set_value->ok_button()->click();
        }
        // If OK refuses the entry, the dialog has not been accepted and its result is still
        // Rejected.
        return dialog.result();
    };
}

// Runs the set-value dialog of `column` with one entry that the dialog accepts.
void set_value_through_dialog(ProductTable& table, int column, const DialogEntry& entry) {
    ScriptedPrompts prompts;
    prompts.expect_dialog(fill_and_ok(entry));
    table._show_set_value_dialog(column);
    // A failed check returns from this helper only; the calling test goes on to its own checks.
    QVERIFY(prompts.all_answered());
    // Exactly one prompt means the dialog alone: a warning about the entry would make it two.
    QCOMPARE(prompts.recorded().size(), 1);
}

// A grid of `values.size()` rows, `column` of row i holding values[i] (0 leaves the row blank).
void seed_column(ProductTable& table, int column, const QList<double>& values) {
    // Starts at 1 because a new grid already has row 0. The grid must be fresh, or rows left over
    // would follow the seeded ones.
    for (qsizetype row = 1; row < values.size(); ++row) {
        table.add_empty_row();
    }
    for (qsizetype row = 0; row < values.size(); ++row) {
        table.set_number(static_cast<int>(row), column, values.at(row));
    }
}

// The middle of the section in the header's viewport coordinates, so the column can be found from
// the x position whatever the widths are.
QPoint header_point(const ProductTable& table, int column) {
    const QHeaderView* header = table.horizontalHeader();
    return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2};
}

// ordered_json keeps the members as written, which matters wherever the resulting text is
// compared. Malformed text throws.
nlohmann::ordered_json parsed(const char* text) {
    return nlohmann::ordered_json::parse(text);
}

} // namespace

Q_DECLARE_METATYPE(Widths)
Q_DECLARE_METATYPE(MassUpdateMode)
Q_DECLARE_METATYPE(std::optional<double>)

class ColumnLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void stateTextHasABlankAfterEveryCommaAndColon();
    void columnStateListsEveryColumnHiddenOnesWithWidthZero();
    void visibilitySignalOnlyOnRealChange();
    void restoreRules_data();
    void restoreRules();
    void hiddenColumnComesBackWithANormalWidth();
    void headerMenu_data();
    void headerMenu();
    void dialogLayout();
    void readNumberEntry_data();
    void readNumberEntry();
    void numericMassUpdate_data();
    void numericMassUpdate();
    void numericUpdateRecalculatesRowsAndEmitsTotals();
    void textMassUpdate_data();
    void textMassUpdate();
    void unitMassUpdate_data();
    void unitMassUpdate();
    void setValueDialogOpensInTheValueField();
    void badEntryWarnsAndKeepsDialogOpen_data();
    void badEntryWarnsAndKeepsDialogOpen();
    void nonFiniteResultsChangeNoCell_data();
    void nonFiniteResultsChangeNoCell();
    void readOnlyColumnsAreNeverMassUpdated();
};

// The compact input has no blanks, so those in the result come from the writer. Cyrillic must come
// out as it is and not as escape sequences.
void ColumnLayoutTest::stateTextHasABlankAfterEveryCommaAndColon() {
    const nlohmann::ordered_json state =
        parsed(R"({"widths":{"0":110,"1":240},"hidden":{"0":false,"1":true},"note":["Цвет",1.5,null]})");
    QCOMPARE(column_state_text(state),
             QStringLiteral(R"({"widths": {"0": 110, "1": 240}, "hidden": {"0": false, "1": true}, )"
                            R"("note": ["Цвет", 1.5, null]})"));
    // An empty object has no separators and therefore no blank inside.
    QCOMPARE(column_state_text(nlohmann::ordered_json::object()), QStringLiteral("{}"));
}

void ColumnLayoutTest::columnStateListsEveryColumnHiddenOnesWithWidthZero() {
    GridFixture grid;
    grid->setColumnWidth(COL_NAME, 240);
    grid->setColumnHidden(COL_COLOR, true);
    // This column takes the space the others leave, so its width is measured, and only after the
    // other widths and the hiding are done.
    const int last_width = grid->horizontalHeader()->sectionSize(COL_ACTIONS); // stretches

    QString widths;
    QString hidden;
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        const QString separator = column == 0 ? QString() : QStringLiteral(", ");
        // The hidden column is stored with width 0 and not with the width it had, so that width
        // cannot be restored later.
        const int width = column == COL_NAME      ? 240
                          : column == COL_COLOR   ? 0
                          : column == COL_ACTIONS ? last_width
                                                  : DEFAULT_WIDTH;
        // JSON keys are text, so a column number appears in quotes while its width does not.
        widths += separator + QStringLiteral("\"%1\": %2").arg(column).arg(width);
        hidden +=
            separator + QStringLiteral("\"%1\": %2").arg(column).arg(column == COL_COLOR ? "true" : "false");
    }
    // Both placeholders are replaced in one call, so the inserted text is not searched for further
    // markers.
    QCOMPARE(grid->column_state_text(),
             QStringLiteral("{\"widths\": {%1}, \"hidden\": {%2}}").arg(widths, hidden));
    // A literal beginning, which does not depend on the constants the expected text was built
    // from.
    QVERIFY(grid->column_state_text().startsWith(
        QStringLiteral(R"({"widths": {"0": 110, "1": 240, "2": 110, "3": 110, "4": 0, "5": 110,)")));

    // The text reads back into the same state.
    QVERIFY(nlohmann::ordered_json::parse(grid->column_state_text().toStdString()) == grid->column_state());
}

void ColumnLayoutTest::visibilitySignalOnlyOnRealChange() {
    GridFixture grid;
    QSignalSpy visibility(grid.table.get(), &ProductTable::columnVisibilityChanged);

    grid->setColumnHidden(COL_COLOR, false); // shown already
    QCOMPARE(visibility.count(), 0);
    // Hiding twice gives one signal, because the second call changes nothing.
    grid->setColumnHidden(COL_COLOR, true);
    grid->setColumnHidden(COL_COLOR, true);
    QCOMPARE(visibility.count(), 1);
    // The second argument says whether the column is visible, the opposite of what setColumnHidden
    // takes.
    QCOMPARE(visibility.at(0), (QList<QVariant>{COL_COLOR, false}));
    QVERIFY(grid->isColumnHidden(COL_COLOR));

    grid->setColumnHidden(COL_COLOR, false);
    grid->setColumnHidden(COL_COLOR, false);
    QCOMPARE(visibility.count(), 2);
    QCOMPARE(visibility.at(1), (QList<QVariant>{COL_COLOR, true}));

    // The valid columns end at COLUMN_COUNT − 1, so this number and −1 are ignored without a
    // signal.
    grid->setColumnHidden(COLUMN_COUNT, true);
    grid->setColumnHidden(-1, true);
    QCOMPARE(visibility.count(), 2);
}

void ColumnLayoutTest::restoreRules_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QList<int>>("enforce_visible");
    QTest::addColumn<QList<int>>("hidden_before");
    QTest::addColumn<QList<int>>("hidden_after");
    QTest::addColumn<Widths>("widths_after"); // every other column of 0 ... 17 keeps 110

    // Passed as the set that has to stay visible whatever the stored state says.
    const QList<int> required{COL_NAME, COL_BARCODE, COL_CODE, COL_QTY, COL_COST, COL_PRICE, COL_ID};

    // Column 4 is stored as hidden with width 0, the form column_state() itself writes. The 0 only
    // goes with the hiding and is not taken as a width.
    QTest::newRow("stored layout: widths and a hidden column")
        << R"({"widths": {"1": 240, "4": 0, "7": 80}, "hidden": {"1": false, "4": true, "7": false}})"
        << required << QList<int>{} << QList<int>{COL_COLOR} << Widths{{COL_NAME, 240}, {COL_QTY, 80}};
    // Columns 1 and 17 are in the required set and stay visible; 2 is not, so it is the only one
    // hidden.
    QTest::newRow("required column stays shown")
        << R"({"hidden": {"1": true, "2": true, "17": true}})" << required << QList<int>{}
        << QList<int>{COL_DESCRIPTION} << Widths{};
    QTest::newRow("without an enforced set everything may hide")
        << R"({"hidden": {"1": true}})" << QList<int>{} << QList<int>{} << QList<int>{COL_NAME} << Widths{};
    // Only a positive number for an existing column counts: 25 and −1 are out of range, x is no
    // column, and "abc", null and true are no widths.
    QTest::newRow("width 0, -5, column 25 and bad members change no width")
        << R"({"widths": {"2": 0, "3": -5, "25": 300, "-1": 300, "x": 300, "5": "abc", "6": null, "8": true}})"
        << required << QList<int>{} << QList<int>{} << Widths{};
    // The key is trimmed, so " 3 " means column 3. The fraction is cut off: 90.9 gives 90, not 91.
    QTest::newRow("width written as whole-number text or with a fraction")
        << R"({"widths": {"2": "150", " 3 ": 90.9}})" << required << QList<int>{} << QList<int>{}
        << Widths{{COL_DESCRIPTION, 150}, {COL_GROUP, 90}};
    // Column 2 starts hidden and is shown again, because "yes" is not the value true and any other
    // value means visible. For the same reason the 1 leaves column 3 visible.
    QTest::newRow("hidden: bad keys skipped, only true hides")
        << R"({"hidden": {"x": true, "19": true, "-1": true, "2": "yes", "3": 1, "5": true}})" << required
        << QList<int>{COL_DESCRIPTION} << QList<int>{COL_SIZE} << Widths{};
    // Column 3 is not mentioned and stays hidden. The new width of column 5 is not compared, since
    // the column ends up hidden.
    QTest::newRow("columns not mentioned are left alone")
        << R"({"widths": {"5": 60}, "hidden": {"5": true}})" << required << QList<int>{COL_GROUP}
        << QList<int>{COL_GROUP, COL_SIZE} << Widths{};
    // The wrong types are passed over without an error, and column 4 keeps the state it had
    // before.
    QTest::newRow("members that are not objects are ignored")
        << R"({"widths": [1, 2], "hidden": null, "extra": {"4": true}})" << required << QList<int>{COL_COLOR}
        << QList<int>{COL_COLOR} << Widths{};
    QTest::newRow("empty state changes nothing")
        << "{}" << required << QList<int>{COL_COLOR} << QList<int>{COL_COLOR} << Widths{};
    // The object inside the array is not looked into, so column 4 stays visible.
    QTest::newRow("a state that is not an object changes nothing")
        << R"([{"hidden": {"4": true}}])" << required << QList<int>{} << QList<int>{} << Widths{};
    QTest::newRow("hidden column shown again")
        << R"({"hidden": {"4": false}})" << required << QList<int>{COL_COLOR} << QList<int>{} << Widths{};
}

void ColumnLayoutTest::restoreRules() {
    QFETCH(QString, state);
    QFETCH(QList<int>, enforce_visible);
    QFETCH(QList<int>, hidden_before);
    QFETCH(QList<int>, hidden_after);
    QFETCH(Widths, widths_after);

    GridFixture grid;
    for (int column : hidden_before) {
        grid->setColumnHidden(column, true);
    }
    // Created after the first hiding, so it sees only what restoring emits.
    QSignalSpy visibility(grid.table.get(), &ProductTable::columnVisibilityChanged);

    grid->apply_column_state(nlohmann::ordered_json::parse(state.toStdString()),
                             QSet<int>(enforce_visible.begin(), enforce_visible.end()));

    // Restoring is silent even where columns change; the signal is left to direct calls of
    // setColumnHidden.
    QCOMPARE(visibility.count(), 0);
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        // The header text in the message tells which column failed, which the loop alone would not
        // show.
        QVERIFY2(grid->isColumnHidden(column) == hidden_after.contains(column),
                 qPrintable(HEADERS.at(column)));
    }
    // Stops before the actions column, whose width depends on the space left over.
    for (int column = 0; column < COL_ACTIONS; ++column) {
        // A hidden column reports width 0, which says nothing about the width it was given.
        if (grid->isColumnHidden(column)) {
            continue;
        }
        int expected = DEFAULT_WIDTH;
        // Columns not listed in the data row must still have the default width, so a stray width
        // change is caught as well.
        for (const auto& [changed, width] : widths_after) {
            if (changed == column) {
                expected = width;
            }
        }
        QVERIFY2(grid->columnWidth(column) == expected, qPrintable(HEADERS.at(column)));
    }
}

void ColumnLayoutTest::hiddenColumnComesBackWithANormalWidth() {
    QString stored;
    {
        // The inner block destroys the first grid before the second exists, so nothing but the
        // stored text passes between them.
        GridFixture grid;
        grid->setColumnWidth(COL_COLOR, 150);
        grid->setColumnHidden(COL_COLOR, true);
        const nlohmann::ordered_json state = grid->column_state();
        QVERIFY(state["widths"]["4"] == 0);
        QVERIFY(state["hidden"]["4"] == true);
        stored = grid->column_state_text();
    }

    // The next start: the column is hidden and, shown again, not 0 wide.
    GridFixture grid;
    grid.show();
    // No required set is passed here, so the stored hiding applies in full.
    grid->apply_column_state(nlohmann::ordered_json::parse(stored.toStdString()));
    QVERIFY(grid->isColumnHidden(COL_COLOR));
    QSignalSpy visibility(grid.table.get(), &ProductTable::columnVisibilityChanged);
    grid->setColumnHidden(COL_COLOR, false);
    QCOMPARE(visibility.count(), 1);
    // Not the 150 set at first: the hidden column was stored with 0, so the default takes over.
    QCOMPARE(grid->columnWidth(COL_COLOR), DEFAULT_WIDTH);
    QVERIFY(grid->column_state()["widths"]["4"] == DEFAULT_WIDTH);
}

void ColumnLayoutTest::headerMenu_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("menu");
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        // The expected menu follows from the column's type: a read-only column has nothing to set,
        // so it gets none.
        QTest::newRow(qPrintable(HEADERS.at(column))) << column << !is_read_only_column(column);
    }
}

void ColumnLayoutTest::headerMenu() {
    QFETCH(int, column);
    QFETCH(bool, menu);

    GridFixture grid;
    grid.show();
    QHeaderView* header = grid->horizontalHeader();
    // The signal is emitted directly in place of a right click, so the point need not be visible
    // on screen.
    emit header->customContextMenuRequested(header_point(*grid, column));
    // The test gets here only because the menu opens without blocking; a menu run in its own event
    // loop would stop it on the line above.
    QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QCOMPARE(popup != nullptr, menu);
    if (!menu) {
        return;
    }
    QCOMPARE(popup, grid->header_menu());
    QCOMPARE(popup->actions().size(), 1);
    QCOMPARE(popup->actions().at(0)->text(), QStringLiteral("Установить значение"));

    ScriptedPrompts prompts;
    // Rejecting closes the dialog without a change, as only its title matters here.
    prompts.expect_dialog([](QDialog&) { return int(QDialog::Rejected); });
    popup->actions().at(0)->trigger();
    // Triggering an action from code does not close the menu as a click would, so it is hidden by
    // hand.
    popup->hide();
    QVERIFY(prompts.all_answered());
    QCOMPARE(prompts.recorded().at(0).title,
             QStringLiteral("Установить значение — %1").arg(HEADERS.at(column)));
}

void ColumnLayoutTest::dialogLayout() {
    GridFixture grid;
    ScriptedPrompts prompts;
    // The scripts are used in the order they are queued: this one for the cost column, the next
    // for the group column.
    prompts.expect_dialog([](QDialog& dialog) {
        SetValueDialog* set_value = as_set_value_dialog(dialog);
        if (set_value == nullptr) {
            return int(QDialog::Rejected);
        }
        // The check macros leave with a plain return, which a lambda returning int does not allow.
        // The inner lambda takes that return, so the dialog is closed even when a check fails.
        [&] {
            QVERIFY(set_value->isModal());
            QVERIFY(set_value->mode_combo() != nullptr);
            QStringList labels;
            for (int i = 0; i < set_value->mode_combo()->count(); ++i) {
                labels << set_value->mode_combo()->itemText(i);
            }
            // The order counts as much as the wording, because modes are selected by position.
            QCOMPARE(labels, (QStringList{"Задать значение", "Умножить на n", "Разделить на n", "Добавить n",
                                          "Вычесть n", "Добавить n%", "Вычесть n%"}));
            QCOMPARE(set_value->mode_combo()->currentIndex(), 0);
            QCOMPARE(set_value->value_edit()->placeholderText(), QStringLiteral("Введите число"));
        }();
        set_value->cancel_button()->click();
        return dialog.result();
    });
    prompts.expect_dialog([](QDialog& dialog) {
        SetValueDialog* set_value = as_set_value_dialog(dialog);
        if (set_value == nullptr) {
            return int(QDialog::Rejected);
        }
        [&] {
            // A text column can only be given a value, so there is no mode box at all.
            QCOMPARE(set_value->mode_combo(), nullptr);
            QCOMPARE(set_value->value_edit()->placeholderText(), QStringLiteral("Введите значение"));
        }();
        return int(QDialog::Rejected);
    });
    // A value other than 0, so that a change made in spite of Cancel would show.
    grid->set_number(0, COL_COST, 7);
    grid->_show_set_value_dialog(COL_COST);
    grid->_show_set_value_dialog(COL_GROUP);
    QVERIFY(prompts.all_answered());
    QCOMPARE(prompts.recorded().at(0).title, QStringLiteral("Установить значение — Стоимость"));
    QCOMPARE(prompts.recorded().at(1).title, QStringLiteral("Установить значение — Группа"));
    QCOMPARE(grid->get_number(0, COL_COST), 7.0); // Cancel changed nothing

    // Without a column name the dash is left out too.
    QCOMPARE(SetValueDialog::title_for(QString()), QStringLiteral("Установить значение"));
    // Only the blanks around the name are trimmed. A dash that belongs to the name stays, hence
    // two dashes in the title.
    QCOMPARE(SetValueDialog::title_for(QStringLiteral("— Цена ")),
             QStringLiteral("Установить значение — — Цена"));
}

void ColumnLayoutTest::readNumberEntry_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<MassUpdateMode>("mode");
    QTest::addColumn<std::optional<double>>("number");
    QTest::addColumn<QString>("error");

    const QString empty = QStringLiteral("Введите числовое значение.");
    const QString invalid = QStringLiteral("Некорректное числовое значение.");
    const QString by_zero = QStringLiteral("Деление на ноль невозможно.");
    // A named empty optional gives the data column its exact type, which std::nullopt alone would
    // not have.
    const auto none = std::optional<double>();
    using M = MassUpdateMode;

    QTest::newRow("plain") << "10" << M::Set << std::optional(10.0) << QString();
    // The comma is read as a decimal point and outer blanks are dropped, so the result is 1.5.
    QTest::newRow("decimal comma, blanks around") << " 1,5 " << M::Mul << std::optional(1.5) << QString();
    QTest::newRow("negative, exponent") << "-2.5e1" << M::Add << std::optional(-25.0) << QString();
    QTest::newRow("empty") << "" << M::Set << none << empty;
    // Text made of blanks counts as empty, and that message comes before any check for division by
    // zero.
    QTest::newRow("blanks only") << "   " << M::Div << none << empty;
    QTest::newRow("letters") << "abc" << M::Set << none << invalid;
    QTest::newRow("two commas") << "1,5,0" << M::Set << none << invalid;
    // Blanks are removed only at the ends; one inside the number makes it invalid.
    QTest::newRow("grouping blank") << "1 000" << M::Set << none << invalid;
    // The words for infinity and for not-a-number are refused, although common number parsers
    // accept them.
    QTest::newRow("inf") << "inf" << M::Set << none << invalid;
    QTest::newRow("-Infinity") << "-Infinity" << M::Add << none << invalid;
    QTest::newRow("nan") << "nan" << M::Mul << none << invalid;
    // A double ends near 1.8e308, so 1e400 has no finite value and is refused like bad text.
    QTest::newRow("too large for a double") << "1e400" << M::Set << none << invalid;
    QTest::newRow("division by zero") << "0" << M::Div << none << by_zero;
    // The text is converted before it is compared with zero, so every spelling of zero is caught.
    QTest::newRow("division by zero with comma") << "0,00" << M::Div << none << by_zero;
    QTest::newRow("zero is fine for other modes") << "0" << M::Mul << std::optional(0.0) << QString();
}

void ColumnLayoutTest::readNumberEntry() {
    QFETCH(QString, text);
    QFETCH(MassUpdateMode, mode);
    QFETCH(std::optional<double>, number);
    QFETCH(QString, error);

    const MassUpdateEntry entry = read_mass_update_number(text, mode);
    // Optionals compare equal when both are empty or both hold exactly the same number, so one
    // check covers good and bad entries.
    QVERIFY(entry.number == number);
    QCOMPARE(entry.error, error);
}

void ColumnLayoutTest::numericMassUpdate_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("qty_decimals");
    QTest::addColumn<int>("money_decimals");
    QTest::addColumn<QList<double>>("before"); // 0: a blank row
    QTest::addColumn<MassUpdateMode>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("after");
    QTest::addColumn<QString>("first_shown");

    using M = MassUpdateMode;
    // Set writes every row, including those that were blank.
    QTest::newRow("set quantity, blank rows too")
        << int(COL_QTY) << 0 << 0 << QList<double>{2, 0, 0} << M::Set << "3" << QList<double>{3, 3, 3} << "3";
    // 10 × 1.5 = 15 and 4 × 1.5 = 6; the blank row counts as 0 and stays 0.
    QTest::newRow("multiply with a decimal comma") << int(COL_COST) << 0 << 2 << QList<double>{10, 4, 0}
                                                   << M::Mul << "1,5" << QList<double>{15, 6, 0} << "15";
    QTest::newRow("divide") << int(COL_PRICE) << 0 << 2 << QList<double>{10, 0} << M::Div << "4"
                            << QList<double>{2.5, 0} << "2.5";
    // A blank row counts as 0, so adding 2.5 fills it with 2.5.
    QTest::newRow("add to blank rows") << int(COL_QTY) << 1 << 0 << QList<double>{1, 0} << M::Add << "2.5"
                                       << QList<double>{3.5, 2.5} << "3.5";
    // There is no lower limit: 5 − 10 gives a cost of −5.
    QTest::newRow("subtract below zero")
        << int(COL_COST) << 0 << 0 << QList<double>{5} << M::Sub << "10" << QList<double>{-5} << "-5";
    // 5 × 1.10 = 5.5 is stored as it is. Only the display rounds it to 0 decimals, where the tie
    // goes to the even 6.
    QTest::newRow("add percent keeps the quantity unrounded")
        << int(COL_QTY) << 0 << 0 << QList<double>{5} << M::AddPercent << "10" << QList<double>{5.5} << "6";
    // The percentage is taken of the old value: 40 − 25 % is 30, not 15.
    QTest::newRow("subtract percent from the mark-up")
        << int(COL_MARGIN) << 0 << 0 << QList<double>{40, 0} << M::SubPercent << "25" << QList<double>{30, 0}
        << "30";
    // 10 + 2000 = 2010 stays, although a default mark-up or one derived from a price stops at
    // 1000.
    QTest::newRow("mark-up is not clamped") << int(COL_MARGIN) << 0 << 0 << QList<double>{10} << M::Add
                                            << "2000" << QList<double>{2010} << "2010";
    // 10 × 0.3333 = 3.333, stored as 3.33: money is rounded when written, unlike the quantity.
    QTest::newRow("money is rounded to its precision") << int(COL_COST) << 0 << 2 << QList<double>{10}
                                                       << M::Mul << "0.3333" << QList<double>{3.33} << "3.33";
    QTest::newRow("amount column") << int(COL_PRICE_AMOUNT) << 0 << 0 << QList<double>{0} << M::Set << "100"
                                   << QList<double>{0} << ""; // without a quantity the amount goes back to 0
}

void ColumnLayoutTest::numericMassUpdate() {
    QFETCH(int, column);
    QFETCH(int, qty_decimals);
    QFETCH(int, money_decimals);
    QFETCH(QList<double>, before);
    QFETCH(MassUpdateMode, mode);
    QFETCH(QString, text);
    QFETCH(QList<double>, after);
    QFETCH(QString, first_shown);

    GridFixture grid(qty_decimals, money_decimals);
    // Seeding goes through the normal cell writes, so the rows are already rounded and derived
    // before the update.
    seed_column(*grid, column, before);
    set_value_through_dialog(*grid, column, {mode, text});

    QCOMPARE(grid->rowCount(), after.size());
    for (int row = 0; row < after.size(); ++row) {
        // Compared exactly, with no tolerance; the message gives the row and the value found.
        QVERIFY2(grid->get_number(row, column) == after.at(row),
                 qPrintable(QStringLiteral("row %1: %2").arg(row).arg(grid->get_number(row, column))));
    }
    QCOMPARE(grid.display(0, column), first_shown);
}

void ColumnLayoutTest::numericUpdateRecalculatesRowsAndEmitsTotals() {
    // The default mark-up of 30 applies to both rows, so a cost of 100 starts with a price of 130.
    GridFixture grid(0, 0, 30);
    grid->add_empty_row();
    for (int row = 0; row < 2; ++row) {
        grid->set_number(row, COL_QTY, row + 1);
        grid->set_number(row, COL_COST, 100);
    }
    // Starts after the rows are filled, so that the signals from filling them are not counted.
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    set_value_through_dialog(*grid, COL_COST, {MassUpdateMode::Mul, QStringLiteral("2")});

    for (int row = 0; row < 2; ++row) {
        QCOMPARE(grid.row(row).cost, 200.0);
        // The doubled cost gives 200 × 1.30 = 260, so each row is derived again just as after a
        // single edit.
        QCOMPARE(grid.row(row).price, 260.0);
        QCOMPARE(grid.row(row).cost_amount, 200.0 * (row + 1));
        QCOMPARE(grid.row(row).price_amount, 260.0 * (row + 1));
    }
    QCOMPARE(totals.count(), 1); // once for the whole update, not once per row
    // Quantities 1 and 2 give 3 in all; cost is 200 + 400 = 600 and price 260 + 520 = 780.
    QCOMPARE(totals.last(), (QList<QVariant>{3.0, 600.0, 780.0}));
}

void ColumnLayoutTest::textMassUpdate_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    // An empty entry is valid for text and clears the column, while a number column refuses it.
    QTest::newRow("empty name clears every name") << int(COL_NAME) << QStringList{"Чай", "Кофе", ""} << ""
                                                  << "";
    QTest::newRow("text is trimmed") << int(COL_GROUP) << QStringList{"A", ""} << "  Напитки "
                                     << "Напитки";
    QTest::newRow("barcode without item lookup")
        << int(COL_BARCODE) << QStringList{"111", ""} << "4600000000001"
        << "4600000000001";
    QTest::newRow("code without item lookup") << int(COL_CODE) << QStringList{"", "7"} << "42"
                                              << "42";
    // No number conversion takes place in a text column, so the comma stays.
    QTest::newRow("a number typed into a text column") << int(COL_ARTICUL) << QStringList{"x"} << "1,5"
                                                       << "1,5";
}

void ColumnLayoutTest::textMassUpdate() {
    QFETCH(int, column);
    QFETCH(QStringList, before);
    QFETCH(QString, text);
    QFETCH(QString, stored);

    GridFixture grid;
    for (qsizetype row = 0; row < before.size(); ++row) {
        // The grid starts with row 0, so only later rows have to be added.
        if (row > 0) {
            grid->add_empty_row();
        }
        grid->set_text(static_cast<int>(row), column, before.at(row));
    }
    // The spies are created after the cells are filled, so they record the mass update alone.
    QSignalSpy barcodes(grid.table.get(), &ProductTable::barcodeEntered);
    QSignalSpy codes(grid.table.get(), &ProductTable::codeEntered);
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);

    set_value_through_dialog(*grid, column, {std::nullopt, text});

    for (int row = 0; row < before.size(); ++row) {
        QCOMPARE(grid->get_text(row, column), stored);
    }
    // The barcode and code signals report an entry in a single cell; a mass update must not send
    // one for every row.
    QCOMPARE(barcodes.count(), 0);
    QCOMPARE(codes.count(), 0);
    // The totals signal comes once even for text columns, although a single edit of a name sends
    // none.
    QCOMPARE(totals.count(), 1);
}

void ColumnLayoutTest::unitMassUpdate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<UnitValue>("stored");

    // The comparison ignores letter case for Cyrillic as well, and the option's own spelling is
    // stored, not the typed one.
    QTest::newRow("label in other letter case takes the option's label and ID")
        << "ШТ" << UnitValue{QStringLiteral("шт"), 796};
    QTest::newRow("blanks around") << "  кг " << UnitValue{QStringLiteral("кг"), 166};
    // Both упак (778) and УПАК (1) match, and the earlier one in the option list decides, even
    // though neither is spelled as typed.
    QTest::newRow("first matching option wins") << "Упак" << UnitValue{QStringLiteral("упак"), 778};
    // An unknown unit is accepted as a trimmed label and simply has no ID.
    QTest::newRow("no option: label without ID")
        << " коробка " << UnitValue{QStringLiteral("коробка"), std::nullopt};
    QTest::newRow("empty clears the unit") << "" << UnitValue{};
}

void ColumnLayoutTest::unitMassUpdate() {
    QFETCH(QString, text);
    QFETCH(UnitValue, stored);

    GridFixture grid;
    grid->set_unit_options({{QStringLiteral("кг"), 166},
                            {QStringLiteral("шт"), 796},
                            {QStringLiteral("упак"), 778},
                            {QStringLiteral("УПАК"), 1}});
    grid->add_empty_row();
    // Row 0 gets a unit and row 1 stays blank, so the update is seen both replacing a unit and
    // filling an empty cell.
    grid->set_unit(0, QStringLiteral("кг"), 166);

    set_value_through_dialog(*grid, COL_UNIT, {std::nullopt, text});

    QCOMPARE(grid->get_unit(0), stored);
    QCOMPARE(grid->get_unit(1), stored);
}

void ColumnLayoutTest::setValueDialogOpensInTheValueField() {
    // The numeric dialog also has a mode box, yet typing must start in the value field in both
    // forms.
    for (const bool numeric : {true, false}) {
        SetValueDialog dialog(QStringLiteral("Цена"), numeric, {}, nullptr);
        dialog.show();
        // The application reports a focus widget only for an active window, so the check has to
        // wait.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(QApplication::focusWidget(), dialog.value_edit());
    }
}

void ColumnLayoutTest::badEntryWarnsAndKeepsDialogOpen_data() {
    QTest::addColumn<MassUpdateMode>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");

    QTest::newRow("empty") << MassUpdateMode::Add << "  "
                           << "Введите числовое значение.";
    QTest::newRow("not a number") << MassUpdateMode::Set << "12abc"
                                  << "Некорректное числовое значение.";
    QTest::newRow("inf") << MassUpdateMode::Set << "inf"
                         << "Некорректное числовое значение.";
    QTest::newRow("nan") << MassUpdateMode::Mul << "NaN"
                         << "Некорректное числовое значение.";
    QTest::newRow("overflowing text") << MassUpdateMode::Set << "1e999"
                                      << "Некорректное числовое значение.";
    QTest::newRow("division by zero") << MassUpdateMode::Div << "0"
                                      << "Деление на ноль невозможно.";
    // 1e300 is itself a valid number. The refusal comes from the calculation, where 1e10 × 1e300 =
    // 1e310 is beyond the range of a double.
    QTest::newRow("result too large") << MassUpdateMode::Mul << "1e300"
                                      << "Некорректное числовое значение.";
}

void ColumnLayoutTest::badEntryWarnsAndKeepsDialogOpen() {
    QFETCH(MassUpdateMode, mode);
    QFETCH(QString, text);
    QFETCH(QString, warning);

    GridFixture grid(0, 2);
    grid->add_empty_row();
    // This row would still give a finite 5e300; only the next one overflows, so a row-by-row
    // update would leave a partial change behind.
    grid->set_number(0, COL_COST, 5);
    grid->set_number(1, COL_COST, 1e10);
    // A copy of all rows, compared later both while the dialog is open and after it is closed.
    const std::vector<ProductRowData> before = grid->iterate_rows();

    ScriptedPrompts prompts;
    // Capturing by reference is possible because the script runs inside _show_set_value_dialog
    // below, while these variables still exist.
    prompts.expect_dialog([&](QDialog& dialog) {
        SetValueDialog* set_value = as_set_value_dialog(dialog);
        if (set_value == nullptr) {
            return int(QDialog::Rejected);
        }
        QSignalSpy finished(set_value, &QDialog::finished);
        fill(*set_value, {mode, text});
        // The warning comes up within this click, so it is already recorded when the checks start.
        set_value->ok_button()->click();
        [&] {
            QCOMPARE(prompts.recorded().size(), 2); // the dialog and one warning
            QCOMPARE(prompts.recorded().at(1).kind, PromptKind::Warning);
            QCOMPARE(prompts.recorded().at(1).title, QStringLiteral("Установить значение"));
            QCOMPARE(prompts.recorded().at(1).text, warning);
            // Still open, with what the user entered.
            QCOMPARE(finished.count(), 0);
            QCOMPARE(set_value->value_edit()->text(), text);
            QCOMPARE(set_value->selected_mode(), mode);
            QVERIFY(grid->iterate_rows() == before);
        }();
        // The dialog has to be closed even after a failed check, which is why the checks stand in
        // a lambda of their own.
        set_value->cancel_button()->click();
        return dialog.result();
    });
    // Queued after the dialog but used while the dialog's script is still running; both must be in
    // place before the dialog opens.
    prompts.expect_warning();
    grid->_show_set_value_dialog(COL_COST);

    QVERIFY(prompts.all_answered());
    QVERIFY(grid->iterate_rows() == before);
}

void ColumnLayoutTest::nonFiniteResultsChangeNoCell_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<double>>("before");
    QTest::addColumn<MassUpdateMode>("mode");
    QTest::addColumn<double>("number");

    const double max = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    // The first rows would change finely; only the last one overflows.
    QTest::newRow("multiply overflows")
        << int(COL_QTY) << QList<double>{1, 2, 1e300} << MassUpdateMode::Mul << 1e10;
    // The largest double plus itself gives infinity.
    QTest::newRow("add overflows") << int(COL_MARGIN) << QList<double>{1, max} << MassUpdateMode::Add << max;
    // The mirror case: −max − max gives minus infinity, which must be refused as well.
    QTest::newRow("subtract overflows")
        << int(COL_COST) << QList<double>{1, -max} << MassUpdateMode::Sub << max;
    // 1e12 percent is a factor of about 1e10, so 1e300 becomes about 1e310.
    QTest::newRow("percent overflows")
        << int(COL_PRICE) << QList<double>{3, 1e300} << MassUpdateMode::AddPercent << 1e12;
    // 1 / 1e-300 is still finite, but 1e300 / 1e-300 is not.
    QTest::newRow("divide by a tiny number")
        << int(COL_QTY) << QList<double>{1, 1e300} << MassUpdateMode::Div << 1e-300;
    // An entry typed as text cannot become infinite, so this guards the update when it is called
    // directly.
    QTest::newRow("infinite number") << int(COL_QTY) << QList<double>{1} << MassUpdateMode::Set << inf;
    QTest::newRow("number that is not a number") << int(COL_QTY) << QList<double>{1} << MassUpdateMode::Add
                                                 << std::numeric_limits<double>::quiet_NaN();
}

void ColumnLayoutTest::nonFiniteResultsChangeNoCell() {
    QFETCH(int, column);
    QFETCH(QList<double>, before);
    QFETCH(MassUpdateMode, mode);
    QFETCH(double, number);

    GridFixture grid(2, 2);
    seed_column(*grid, column, before);
    const std::vector<ProductRowData> rows_before = grid->iterate_rows();
    QSignalSpy changed(grid->product_model(), &QAbstractItemModel::dataChanged);

    ScriptedPrompts prompts;
    prompts.expect_warning();
    // Called without the dialog, so the number skips the checks on typed text; the update has to
    // find the bad result, warn and return false.
    QVERIFY(!grid->_apply_mass_update(column, mode, number, QString()));

    QVERIFY(prompts.all_answered());
    QCOMPARE(prompts.recorded().at(0).text, QStringLiteral("Некорректное числовое значение."));
    // No signal at all means that no row was written and then put back: the results are checked
    // before the first write.
    QCOMPARE(changed.count(), 0);
    QVERIFY(grid->iterate_rows() == rows_before);
}

void ColumnLayoutTest::readOnlyColumnsAreNeverMassUpdated() {
    GridFixture grid;
    // With values in the read-only columns, an overwrite with 1 would be noticed.
    grid->set_text(0, COL_ID, QStringLiteral("17"));
    grid->set_last_purchase_cost(0, QStringLiteral("5.00"));
    const std::vector<ProductRowData> before = grid->iterate_rows();

    ScriptedPrompts prompts; // no dialog may open
    for (int column : READ_ONLY_COLUMNS) {
        QVERIFY(!grid->_apply_mass_update(column, MassUpdateMode::Set, std::nullopt, QStringLiteral("1")));
        // Asking for the dialog directly, past the missing header menu, must not open it either.
        grid->_show_set_value_dialog(column);
    }
    QVERIFY(grid->iterate_rows() == before);
    // Neither a dialog nor a warning came up: read-only columns are passed over silently.
    QVERIFY(prompts.recorded().isEmpty());
    // A numeric column without a number is left alone too.
    QVERIFY(!grid->_apply_mass_update(COL_QTY, MassUpdateMode::Set, std::nullopt, QStringLiteral("3")));
    // The text "3" was passed but the number was missing, and the text is not used in its place.
    QCOMPARE(grid->get_number(0, COL_QTY), 0.0);
}

TALDOR_REGISTER_TEST(ColumnLayoutTest);
#include "column_layout_test.moc"
