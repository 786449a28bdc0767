/*
 * Drives the chip input, the variations dialog and pick_variations the way a user would, with
 * simulated keys, mouse clicks, a paste and scripted answers to the modal dialog. The first tests
 * work on a bare ChipsInput and check how typed or inserted text turns into chips. The next ones
 * open a VariationsDialog and look at what OK takes and what the preset boxes add. The last ones
 * call pick_variations, whose dialog is answered by a handler that must be queued in
 * ScriptedPrompts before the call. File-local helpers read chips, ids, combo entries and buttons
 * back out of the widgets.
 */
#include "product_table/chip_widget.h"
#include "product_table/chips_input.h"
#include "product_table/chips_line_edit.h"
#include "product_table/default_presets.h"
#include "product_table/variation_picker.h"
#include "product_table/variations_dialog.h"
#include "support/scripted_prompts.h"
#include "support/test_registry.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace taldor;
using taldor::testing::ScriptedPrompts;

namespace {

// The chip texts in the order the list widget shows them.
QStringList shown_chips(const ChipsInput& input) {
    // A row without a ChipWidget yields a marker text instead of being skipped, so a missing
    // widget shows up as a mismatch in the comparison.
    QStringList texts;
    for (int row = 0; row < input.list_widget()->count(); ++row) {
        auto* chip =
            qobject_cast<ChipWidget*>(input.list_widget()->itemWidget(input.list_widget()->item(row)));
        texts.append(chip ? chip->text() : QStringLiteral("<no chip>"));
    }
    return texts;
}

// Reads the number stored under Qt::UserRole of each list item. toInt() turns missing data into 0,
// so an item without an id looks the same as one with id 0.
QList<int> chip_ids(const ChipsInput& input) {
    QList<int> ids;
    for (int row = 0; row < input.list_widget()->count(); ++row) {
        ids.append(input.list_widget()->item(row)->data(Qt::UserRole).toInt());
    }
    return ids;
}

// Clicks the remove button of the first chip with this text; with equal chips the later ones stay.
// A failed check in here leaves only this helper by default: the test is marked as failed, but its
// remaining lines still run.
void click_remove_of(ChipsInput& input, const QString& text) {
    for (int row = 0; row < input.list_widget()->count(); ++row) {
        auto* chip =
            qobject_cast<ChipWidget*>(input.list_widget()->itemWidget(input.list_widget()->item(row)));
        if (chip && chip->text() == text) {
            auto* button = chip->findChild<QToolButton*>();
            QVERIFY(button);
            // The click changes the list being walked, so the function returns right after it.
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no chip %1").arg(text)));
}

// Finds a preset box by its exact visible title, at any depth below the dialog. The null result is
// part of the contract: one test uses it to show that a box is absent, the others must check it
// before use.
QGroupBox* presets_box(const QDialog& dialog, const QString& title) {
    for (QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
        if (box->title() == title) {
            return box;
        }
    }
    return nullptr;
}

QStringList combo_texts(const QComboBox& combo) {
    QStringList texts;
    for (int index = 0; index < combo.count(); ++index) {
        texts.append(combo.itemText(index));
    }
    return texts;
}

// Renders each preset as the combo box shows it, so {"S", "M"} becomes "S, M" and can be compared
// with combo_texts().
QStringList joined(const PresetSets& presets) {
    QStringList texts;
    for (const QStringList& preset : presets) {
        texts.append(preset.join(QStringLiteral(", ")));
    }
    return texts;
}

// Null when the dialog has no button box or the box has no OK button, so callers check before
// clicking.
QPushButton* ok_button(const QDialog& dialog) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    return box ? box->button(QDialogButtonBox::Ok) : nullptr;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it
// supplies the table rows for the slot of the same name without the suffix, which then runs once
// per row.
class VariationsWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void delimiterKeysCommitTheLine_data();
    void delimiterKeysCommitTheLine();
    void otherKeysTypeAsUsual();
    void textWithDelimitersIsSplitIntoChips_data();
    void textWithDelimitersIsSplitIntoChips();
    void pastedListBecomesChips();
    void removedChipReturnsAtTheEnd();
    void chipIdsKeepGrowingAfterClear();

    void returnInChipLineNeverPressesOk_data();
    void returnInChipLineNeverPressesOk();
    void uncommittedTextIsNotChosen();
    void presetButtonAddsTheSelectedSet();
    void presetBoxesOnlyForExistingPresets();

    void pickerPrefillsOnceRegardlessOfCase();
    void pickerOffersTheTablePresetsOrTheDefaults();
    void acceptedPickBecomesTheLastChoice();
    void acceptedEmptyPickEmptiesTheLastChoice();
    void cancelledPickKeepsTheLastChoice();
};

// Keys travel through the table as int and are cast back to Qt::Key in the test. The " XL " row
// expects "XL", so blanks around a text are cut when it is committed.
void VariationsWidgetsTest::delimiterKeysCommitTheLine_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("chips");
    QTest::newRow("Return") << QStringLiteral("S") << int(Qt::Key_Return) << QStringList{QStringLiteral("S")};
    QTest::newRow("Enter") << QStringLiteral(" XL ") << int(Qt::Key_Enter)
                           << QStringList{QStringLiteral("XL")};
    QTest::newRow("comma") << QStringLiteral("black") << int(Qt::Key_Comma)
                           << QStringList{QStringLiteral("black")};
    // The last two rows commit nothing: no chip may appear, yet the key still counts as a
    // delimiter and the line ends up empty.
    QTest::newRow("comma on spaces only") << QStringLiteral("   ") << int(Qt::Key_Comma) << QStringList{};
    QTest::newRow("Return on empty line") << QString() << int(Qt::Key_Return) << QStringList{};
}

void VariationsWidgetsTest::delimiterKeysCommitTheLine() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QStringList, chips);
    ChipsInput input(QStringLiteral("placeholder"));
    input.show();
    QSignalSpy delimiters(input.line_edit(), &ChipsLineEdit::delimiterPressed);

    QTest::keyClicks(input.line_edit(), typed);
    // Confirms that the typed text, blanks included, is still in the line before the key arrives;
    // any trimming therefore belongs to the commit.
    QCOMPARE(input.line_edit()->text(), typed);
    QTest::keyClick(input.line_edit(), Qt::Key(key));

    // Exactly one signal per key press, also when there is nothing to commit.
    QCOMPARE(delimiters.count(), 1);
    // values() and the chip widgets are compared separately, because the returned list and what
    // the user sees could drift apart.
    QCOMPARE(input.values(), chips);
    QCOMPARE(shown_chips(input), chips);
    QCOMPARE(input.line_edit()->text(), QString());
}

// A space is an ordinary character here: "M L" minus one Backspace leaves "M " in the line, with
// no signal and no chip.
void VariationsWidgetsTest::otherKeysTypeAsUsual() {
    ChipsInput input(QStringLiteral("placeholder"));
    input.show();
    QSignalSpy delimiters(input.line_edit(), &ChipsLineEdit::delimiterPressed);
    QTest::keyClicks(input.line_edit(), QStringLiteral("M L"));
    QTest::keyClick(input.line_edit(), Qt::Key_Backspace);
    QCOMPARE(input.line_edit()->text(), QStringLiteral("M "));
    QCOMPARE(delimiters.count(), 0);
    QVERIFY(input.values().isEmpty());
}

// The third column is what must remain in the line afterwards: nothing once the text held a
// delimiter, the whole text if it held none.
void VariationsWidgetsTest::textWithDelimitersIsSplitIntoChips_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QString>("left_in_line");
    QTest::newRow("semicolon, comma and line feed")
        << QStringLiteral("красный; синий,\nзелёный")
        << QStringList{QStringLiteral("красный"), QStringLiteral("синий"), QStringLiteral("зелёный")}
        << QString();
    // Empty pieces between neighbouring delimiters are dropped, so "a,,;;\n\nb" gives two chips,
    // not seven.
    QTest::newRow("runs of delimiters") << QStringLiteral("a,,;;\n\nb") << QStringList{"a", "b"} << QString();
    // The carriage return before each line feed must not stay in the chip: "41\r\n42\r\n" gives
    // "41" and "42".
    QTest::newRow("windows line ends")
        << QStringLiteral("41\r\n42\r\n") << QStringList{"41", "42"} << QString();
    QTest::newRow("only delimiters and blanks") << QStringLiteral(" , ;\n ") << QStringList{} << QString();
    // Equal pieces are not merged; the input keeps both chips.
    QTest::newRow("duplicates kept") << QStringLiteral("S;S") << QStringList{"S", "S"} << QString();
    QTest::newRow("no delimiter stays typed")
        << QStringLiteral("синий") << QStringList{} << QStringLiteral("синий");
}

void VariationsWidgetsTest::textWithDelimitersIsSplitIntoChips() {
    QFETCH(QString, text);
    QFETCH(QStringList, chips);
    QFETCH(QString, left_in_line);
    ChipsInput input(QStringLiteral("placeholder"));
    // The text is set by code, without key presses and without showing the widget, so splitting
    // has to react to the change of text itself. The accepted pick test below relies on this as
    // well.
    input.line_edit()->setText(text);
    QCOMPARE(input.values(), chips);
    QCOMPARE(shown_chips(input), chips);
    QCOMPARE(input.line_edit()->text(), left_in_line);
}

void VariationsWidgetsTest::pastedListBecomesChips() {
    ChipsInput input(QStringLiteral("placeholder"));
    input.show();
    // The typed "x" is still uncommitted when the list is pasted, so it joins the first piece: "x"
    // + "красный" becomes the chip "xкрасный".
    QTest::keyClicks(input.line_edit(), QStringLiteral("x"));
    QGuiApplication::clipboard()->setText(QStringLiteral("красный; синий,\nзелёный"));
    input.line_edit()->paste();
    QCOMPARE(input.values(),
             (QStringList{QStringLiteral("xкрасный"), QStringLiteral("синий"), QStringLiteral("зелёный")}));
    QCOMPARE(input.line_edit()->text(), QString());
}

// Follows one list through removals and additions: a, b, c loses its first chip, and the same text
// added again goes to the end instead of its old place.
void VariationsWidgetsTest::removedChipReturnsAtTheEnd() {
    ChipsInput input(QStringLiteral("placeholder"));
    input.show();
    input.add_values({"a", "b", "c"});
    click_remove_of(input, QStringLiteral("a"));
    QCOMPARE(input.values(), (QStringList{"b", "c"}));
    QCOMPARE(shown_chips(input), (QStringList{"b", "c"}));

    input.add_value(QStringLiteral("a"));
    QCOMPARE(input.values(), (QStringList{"b", "c", "a"}));
    QCOMPARE(shown_chips(input), (QStringList{"b", "c", "a"}));

    // Removing one of two equal chips removes only that one.
    input.add_value(QStringLiteral("b"));
    // The list is b, c, a, b at this point. The helper clicks the first "b", so c, a, b must
    // remain; removal by text alone would have taken both or could not tell them apart.
    click_remove_of(input, QStringLiteral("b"));
    QCOMPARE(input.values(), (QStringList{"c", "a", "b"}));
    QCOMPARE(shown_chips(input), (QStringList{"c", "a", "b"}));
    // Widgets handed to deleteLater() stay children of the list until their DeferredDelete events
    // are delivered. Delivering them now makes the child count comparable with the three chips
    // that are left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(input.list_widget()->findChildren<ChipWidget*>().size(), 3);
}

// Ids are not reused after clear(). The blank entry makes no chip and uses up no id, so "a" and
// "b" get 0 and 1, and "c", added to the emptied list, gets 2 rather than 0.
void VariationsWidgetsTest::chipIdsKeepGrowingAfterClear() {
    ChipsInput input(QStringLiteral("placeholder"));
    input.add_values({"a", " ", "b"});
    QCOMPARE(chip_ids(input), (QList<int>{0, 1}));
    input.clear();
    QVERIFY(input.values().isEmpty());
    QCOMPARE(input.list_widget()->count(), 0);
    input.add_value(QStringLiteral("c"));
    QCOMPARE(input.values(), QStringList{"c"});
    QCOMPARE(chip_ids(input), QList<int>{2});
}

void VariationsWidgetsTest::returnInChipLineNeverPressesOk_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

// A dialog normally presses its default button on Return or Enter. While the cursor is in a chip
// line the key must only commit the chip.
void VariationsWidgetsTest::returnInChipLineNeverPressesOk() {
    QFETCH(int, key);
    VariationsDialog dialog(nullptr, DEFAULT_COLOR_PRESETS, DEFAULT_SIZE_PRESETS);
    dialog.show();
    // Waits until the window is really on screen before keys are sent to its children.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    QTest::keyClicks(dialog.sizes_input->line_edit(), QStringLiteral("S"));
    QTest::keyClick(dialog.sizes_input->line_edit(), Qt::Key(key));
    QCOMPARE(accepted.count(), 0);
    QVERIFY(dialog.isVisible());
    // The key did its work in the line: "S" is a chip although the dialog stayed open.
    QCOMPARE(dialog.values().second, QStringList{"S"});

    // The same key given to the dialog itself does press OK, so the line is what holds it back.
    QTest::keyClick(&dialog, Qt::Key(key));
    QCOMPARE(accepted.count(), 1);
}

// Pressing OK does not commit what is still being typed. "red" was committed by the comma; "blue"
// and "XL" were only typed and must be missing from the result.
void VariationsWidgetsTest::uncommittedTextIsNotChosen() {
    VariationsDialog dialog(nullptr, {}, {});
    dialog.show();
    QTest::keyClicks(dialog.colors_input->line_edit(), QStringLiteral("red"));
    QTest::keyClick(dialog.colors_input->line_edit(), Qt::Key_Comma);
    QTest::keyClicks(dialog.colors_input->line_edit(), QStringLiteral("blue"));
    QTest::keyClicks(dialog.sizes_input->line_edit(), QStringLiteral("XL"));
    QPushButton* ok = ok_button(dialog);
    QVERIFY(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    // Shows that the click on OK closed the dialog as accepted, so the missing texts are not the
    // effect of a cancelled dialog.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.values().first, QStringList{"red"});
    QCOMPARE(dialog.values().second, QStringList{});
}

void VariationsWidgetsTest::presetButtonAddsTheSelectedSet() {
    const PresetSets sizes = {{"S", "M"}, {"41", "42", "43"}};
    VariationsDialog dialog(nullptr, DEFAULT_COLOR_PRESETS, sizes);
    // A chip that is also in the second preset is added first, to see how the preset button treats
    // a text that is already there.
    dialog.sizes_input->add_value(QStringLiteral("42"));

    QGroupBox* box = presets_box(dialog, QStringLiteral("Пресеты размеров"));
    QVERIFY(box);
    auto* combo = box->findChild<QComboBox*>();
    QVERIFY(combo);
    QCOMPARE(combo_texts(*combo), (QStringList{"S, M", "41, 42, 43"}));
    QPushButton* add = box->findChild<QPushButton*>();
    QVERIFY(add);
    QCOMPARE(add->text(), QStringLiteral("Добавить набор"));

    combo->setCurrentIndex(1);
    QTest::mouseClick(add, Qt::LeftButton);
    // The whole set is appended after the existing chip, and its "42" is added although one is
    // present: "42" followed by "41", "42", "43".
    QCOMPARE(dialog.values().second, (QStringList{"42", "41", "42", "43"}));
    combo->setCurrentIndex(0);
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(dialog.values().second, (QStringList{"42", "41", "42", "43", "S", "M"}));
    // The size button must not touch the colours.
    QVERIFY(dialog.values().first.isEmpty());

    QGroupBox* colors_box = presets_box(dialog, QStringLiteral("Пресеты цветов"));
    QVERIFY(colors_box);
    // No entry is chosen in this combo box, so the button adds the preset that is selected from
    // the start, the first one.
    QTest::mouseClick(colors_box->findChild<QPushButton*>(), Qt::LeftButton);
    QCOMPARE(dialog.values().first, DEFAULT_COLOR_PRESETS.first());
}

void VariationsWidgetsTest::presetBoxesOnlyForExistingPresets() {
    VariationsDialog dialog(nullptr, {}, {{"S"}});
    QVERIFY(!presets_box(dialog, QStringLiteral("Пресеты цветов")));
    QVERIFY(presets_box(dialog, QStringLiteral("Пресеты размеров")));
    // An empty preset list leaves out its whole box, not just the combo entries, so a single group
    // box remains.
    QCOMPARE(dialog.findChildren<QGroupBox*>().size(), 1);
}

void VariationsWidgetsTest::pickerPrefillsOnceRegardlessOfCase() {
    ScriptedPrompts prompts;
    QStringList prefilled_colors;
    QStringList prefilled_sizes;
    // The handler runs while pick_variations is executing its dialog and copies the prefilled
    // chips out, since the dialog is out of reach once the call has returned. A dialog of another
    // type is rejected, which leaves both lists empty and fails the comparisons below.
    prompts.expect_dialog([&](QDialog& dialog) {
        auto* variations = qobject_cast<VariationsDialog*>(&dialog);
        if (!variations) {
            return int(QDialog::Rejected);
        }
        prefilled_colors = variations->colors_input->values();
        prefilled_sizes = variations->sizes_input->values();
        return int(QDialog::Rejected);
    });
    VariationPickRequest request;
    // The row's own value comes first, trimmed, and then the last choice follows. Blanks are
    // dropped, and so is an entry equal to an earlier one when case is ignored.
    request.row_color = QStringLiteral(" Белый ");
    request.row_size = QStringLiteral("  ");
    QStringList last_colors{"белый", "черный", " ", "ЧЁРНЫЙ", "Черный", "хаки"};
    QStringList last_sizes{"s", "M", "S", "m ", ""};

    QVERIFY(!pick_variations(request, last_colors, last_sizes).has_value());
    QVERIFY(prompts.all_answered());
    QCOMPARE(prompts.recorded().first().title, QStringLiteral("Создание вариаций"));
    // "белый" repeats the row's "Белый", and "Черный" repeats "черный". "ЧЁРНЫЙ" stays because ё
    // and е count as different letters. The first spelling met is the one kept.
    QCOMPARE(prefilled_colors, (QStringList{"Белый", "черный", "ЧЁРНЫЙ", "хаки"}));
    // The blank row size adds nothing. "S" repeats "s", and "m " repeats "M" once trimmed.
    QCOMPARE(prefilled_sizes, (QStringList{"s", "M"}));
}

void VariationsWidgetsTest::pickerOffersTheTablePresetsOrTheDefaults() {
    // The presets put into the request, next to the ones the dialog has to offer for them.
    struct Case {
        PresetSets colors;
        PresetSets sizes;
        PresetSets offered_colors;
        PresetSets offered_sizes;
    };
    const PresetSets own_colors = {{"red", "green"}};
    const PresetSets own_sizes = {{"1"}, {"2", "3"}};
    // Colours and sizes fall back to the defaults independently: the second case has its own
    // colours but still gets the default sizes.
    const QList<Case> cases = {
        {{}, {}, DEFAULT_COLOR_PRESETS, DEFAULT_SIZE_PRESETS},
        {own_colors, {}, own_colors, DEFAULT_SIZE_PRESETS},
        {own_colors, own_sizes, own_colors, own_sizes},
    };
    for (const Case& c : cases) {
        // Each case gets fresh prompts and fresh lists, so an answer or a text from the preceding
        // case cannot pass for this one.
        ScriptedPrompts prompts;
        QStringList offered_colors;
        QStringList offered_sizes;
        prompts.expect_dialog([&](QDialog& dialog) {
            // If the box is missing, the list stays empty and the comparison after the call
            // reports it.
            if (QGroupBox* box = presets_box(dialog, QStringLiteral("Пресеты цветов"))) {
                offered_colors = combo_texts(*box->findChild<QComboBox*>());
            }
            if (QGroupBox* box = presets_box(dialog, QStringLiteral("Пресеты размеров"))) {
                offered_sizes = combo_texts(*box->findChild<QComboBox*>());
            }
            return int(QDialog::Rejected);
        });
        VariationPickRequest request;
        request.color_presets = c.colors;
        request.size_presets = c.sizes;
        QStringList last_colors;
        QStringList last_sizes;
        pick_variations(request, last_colors, last_sizes);
        QCOMPARE(offered_colors, joined(c.offered_colors));
        QCOMPARE(offered_sizes, joined(c.offered_sizes));
    }
}

void VariationsWidgetsTest::acceptedPickBecomesTheLastChoice() {
    ScriptedPrompts prompts;
    prompts.expect_dialog([](QDialog& dialog) {
        auto* variations = qobject_cast<VariationsDialog*>(&dialog);
        if (!variations) {
            return int(QDialog::Rejected);
        }
        // The text holds a delimiter, so both colours are committed at once, behind the prefilled
        // "черный" and "белый".
        variations->colors_input->line_edit()->setText(QStringLiteral("белый, синий"));
        variations->sizes_input->add_values({"S", "M"});
        variations->sizes_input->line_edit()->setText(QStringLiteral("L")); // never committed
        return int(QDialog::Accepted);
    });
    VariationPickRequest request;
    request.row_color = QStringLiteral("черный");
    QStringList last_colors{"белый"};
    QStringList last_sizes;

    const auto choice = pick_variations(request, last_colors, last_sizes);
    QVERIFY(choice.has_value());
    // "белый" appears twice: repeats are removed only while prefilling, not from what is added in
    // the dialog.
    const QStringList colors{"черный", "белый", "белый", "синий"};
    const QStringList sizes{"S", "M"};
    QCOMPARE(choice->first, colors);
    QCOMPARE(choice->second, sizes);
    // The remembered lists passed by reference now equal the returned choice, ready to prefill the
    // next pick.
    QCOMPARE(last_colors, colors);
    QCOMPARE(last_sizes, sizes);
}

// An accepted dialog without chips is still a choice: the result has a value holding two empty
// lists, unlike a cancelled one. It also empties the remembered lists, so "белый" and "S" are not
// offered again.
void VariationsWidgetsTest::acceptedEmptyPickEmptiesTheLastChoice() {
    ScriptedPrompts prompts;
    prompts.expect_dialog([](QDialog& dialog) {
        auto* variations = qobject_cast<VariationsDialog*>(&dialog);
        if (!variations) {
            return int(QDialog::Rejected);
        }
        variations->colors_input->clear();
        variations->sizes_input->clear();
        return int(QDialog::Accepted);
    });
    VariationPickRequest request;
    request.row_size = QStringLiteral("42");
    QStringList last_colors{"белый"};
    QStringList last_sizes{"S"};

    const auto choice = pick_variations(request, last_colors, last_sizes);
    QVERIFY(choice.has_value());
    QVERIFY(choice->first.isEmpty());
    QVERIFY(choice->second.isEmpty());
    QVERIFY(last_colors.isEmpty());
    QVERIFY(last_sizes.isEmpty());
}

void VariationsWidgetsTest::cancelledPickKeepsTheLastChoice() {
    ScriptedPrompts prompts;
    prompts.expect_dialog([](QDialog& dialog) {
        if (auto* variations = qobject_cast<VariationsDialog*>(&dialog)) {
            // Changes the chips before rejecting, so the test would notice if edits in the dialog
            // reached the remembered lists without being accepted.
            variations->colors_input->clear();
            variations->colors_input->add_value(QStringLiteral("хаки"));
        }
        return int(QDialog::Rejected);
    });
    VariationPickRequest request;
    request.row_color = QStringLiteral("черный");
    QStringList last_colors{"белый"};
    QStringList last_sizes{"S", "M"};

    QVERIFY(!pick_variations(request, last_colors, last_sizes).has_value());
    // Neither the edit to "хаки" nor the prefilled row colour "черный" may show up here.
    QCOMPARE(last_colors, QStringList{"белый"});
    QCOMPARE(last_sizes, (QStringList{"S", "M"}));
}

TALDOR_REGISTER_TEST(VariationsWidgetsTest);
#include "variations_widgets_test.moc"
