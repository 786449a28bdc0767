/*
 * Builds the mapping dialog from a fixed four-column header and three preview rows, picks entries
 * of its menus and compares what the dialog shows with what it stores. A test that needs a dialog
 * makes its own, so no assignment passes from one test to the next. A choice goes through
 * choose(), which asks for a fresh menu, finds the entry by its text and triggers it; then
 * mapping(), the header texts and the summary label have to agree. Entry texts change with the
 * assignments, so earlier choices decide which text a later one must ask for.
 */
#include "exchange/excel_mapping_dialog.h"
#include "product_table/columns.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <algorithm>

using namespace taldor;

using Mapping = std::map<int, int>;
// The alias is needed because the macro takes one argument: a bare std::map<int, int> would be
// split at its comma. Keys are source columns counted from 0, values are COL_ destinations.
Q_DECLARE_METATYPE(Mapping)

namespace {

// The second text has spaces around it to show the trimming, and the third is empty so that a
// numbered label has to stand in for it.
const QStringList HEADER{"Наименование", "  Цена закупки ", "", "Штрих-код"};

// A full row, a row of two cells and a row of none, so the preview has to cope with rows shorter
// than the header.
std::vector<QStringList> preview_rows() {
    return {{"Кеды", "100", "x", "4600000000011"}, {"Туфли", "250.5"}, {}};
}

// The menu's checkable entries: text and checked state, in order.
QStringList entries(QMenu& menu) {
    // Separators and the section title are not checkable, so they never reach the list.
    QStringList texts;
    for (QAction* action : menu.actions()) {
        if (action->isCheckable()) {
            texts.append((action->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) +
                         action->text());
        }
    }
    return texts;
}

// The match is exact: a destination held by another source carries its holder in the text, so the
// plain name then gives nullptr.
QAction* entry(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->isCheckable() && action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Chooses an entry the way a click on it does.
void choose(ExcelMappingDialog& dialog, int source, const QString& text) {
    // The menu is built anew for each choice because its texts and check marks depend on the
    // mapping at that moment. It also owns the action, so it has to live until the trigger is
    // done.
    const std::unique_ptr<QMenu> menu = dialog.assignment_menu(source);
    QAction* action = entry(*menu, text);
    // On failure QVERIFY2 returns from this helper only; the calling test is marked as failed but
    // runs on.
    QVERIFY2(action != nullptr, qPrintable(text));
    action->trigger();
}

QStringList header_texts(const ExcelMappingDialog& dialog) {
    QStringList texts;
    for (int column = 0; column < dialog.preview()->columnCount(); ++column) {
        texts.append(dialog.preview()->horizontalHeaderItem(column)->text());
    }
    return texts;
}

} // namespace

// The column-mapping dialog of the Excel import, driven through its assignment menus.
class ExcelMappingDialogTest : public QObject {
    Q_OBJECT

private slots:
    void layoutShowsHeaderAndPreview();
    void sixteenDestinationsInColumnOrder();
    void menuOfAnUnassignedColumn();
    void assigningUpdatesHeadersTooltipsAndSummary();
    void takenDestinationMovesAndTheMenuNamesItsHolder();
    void doNotImportRemovesTheAssignment();
    void reassigningASourceFreesItsOldDestination();
    // Qt Test runs the slot with the _data suffix first and then calls startingMapping() once for
    // each row it added, so the two names must stay paired.
    void startingMapping_data();
    void startingMapping();
};

void ExcelMappingDialogTest::layoutShowsHeaderAndPreview() {
    ExcelMappingDialog dialog(nullptr, HEADER, preview_rows());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Импорт Excel: сопоставление колонок"));
    QVERIFY(dialog.isModal());
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    // The hint is searched for among all labels by its text, since the dialog has at least one
    // more label, the summary.
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text() == "Нажмите правой кнопкой по заголовку столбца, чтобы сопоставить его с полем "
                                "таблицы. Будут показаны первые 20 строк." &&
               label->wordWrap();
    }));
    // labels: trimmed header texts, "Колонка {n}" for an empty one
    QCOMPARE(header_texts(dialog), QStringList({"Наименование", "Цена закупки", "Колонка 3", "Штрих-код"}));
    // The index counts from 0 but the label from 1, so column 2 reads "Колонка 3".
    QCOMPARE(dialog.source_label(2), QStringLiteral("Колонка 3"));
    QTableWidget* preview = dialog.preview();
    QCOMPARE(preview->rowCount(), 3);
    QCOMPARE(preview->item(0, 3)->text(), QStringLiteral("4600000000011"));
    QCOMPARE(preview->item(1, 1)->text(), QStringLiteral("250.5"));
    // cells past a short row stay empty
    QVERIFY(preview->item(1, 2) == nullptr);
    QVERIFY(preview->item(2, 0) == nullptr);
    QVERIFY(preview->minimumHeight() >= 220);
    QCOMPARE(preview->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(dialog.summary_label()->text(), QStringLiteral("Назначения: нет"));
    QVERIFY(dialog.mapping().empty());
}

void ExcelMappingDialogTest::sixteenDestinationsInColumnOrder() {
    const std::vector<int>& offered = ExcelMappingDialog::destination_columns();
    QCOMPARE(offered.size(), size_t(16));
    // is_sorted lets equal neighbours pass, so this checks the order and not that the columns
    // differ.
    QVERIFY(std::is_sorted(offered.begin(), offered.end()));
    for (int never : {COL_ID, COL_LAST_PURCHASE_COST, COL_ACTIONS}) {
        QVERIFY(std::find(offered.begin(), offered.end(), never) == offered.end());
    }
}

void ExcelMappingDialogTest::menuOfAnUnassignedColumn() {
    ExcelMappingDialog dialog(nullptr, HEADER, preview_rows());
    const std::unique_ptr<QMenu> menu = dialog.assignment_menu(2);
    // a section titled with the label, "Не импортировать" (checked), a separator, the destinations
    const QList<QAction*> actions = menu->actions();
    QVERIFY(actions.size() >= 3);
    // Qt makes a menu section as a separator action with a text, which is why the title passes
    // isSeparator().
    QVERIFY(actions[0]->isSeparator());
    QCOMPARE(actions[0]->text(), QStringLiteral("Колонка 3"));
    QCOMPARE(actions[1]->text(), QStringLiteral("Не импортировать"));
    QVERIFY(actions[2]->isSeparator());
    // Order counts in this comparison: the entry that clears the assignment comes first, then the
    // destinations as destination_columns() lists them. With nothing assigned, no text names a
    // holder.
    QStringList expected{"[x] Не импортировать"};
    for (int column : ExcelMappingDialog::destination_columns()) {
        expected.append("[ ] " + HEADERS[column]);
    }
    QCOMPARE(entries(*menu), expected);
}

void ExcelMappingDialogTest::assigningUpdatesHeadersTooltipsAndSummary() {
    ExcelMappingDialog dialog(nullptr, HEADER, preview_rows());
    // Source 1 is chosen before source 0 on purpose; otherwise the summary's order could not be
    // told from the order of the choices.
    choose(dialog, 1, "Цена");
    choose(dialog, 0, "Название");
    // The parentheses around the braces keep the commas inside one macro argument; braces alone
    // would not.
    QCOMPARE(dialog.mapping(), Mapping({{0, COL_NAME}, {1, COL_PRICE}}));
    QCOMPARE(header_texts(dialog),
             QStringList({"Наименование → Название", "Цена закупки → Цена", "Колонка 3", "Штрих-код"}));
    QCOMPARE(dialog.preview()->horizontalHeaderItem(1)->toolTip(),
             QStringLiteral("Цена закупки \u2192 Цена"));
    QCOMPARE(dialog.preview()->horizontalHeaderItem(3)->toolTip(), QStringLiteral("Штрих-код"));
    // entries in source order, whatever the order of the choices
    QCOMPARE(dialog.summary_label()->text(),
             QStringLiteral("Назначения: Наименование \u2192 Название; Цена закупки \u2192 Цена"));
    const std::unique_ptr<QMenu> menu = dialog.assignment_menu(1);
    // Source 1 sees its own destination under the plain name and checked, while the one held by
    // source 0 names that source and is unchecked.
    QCOMPARE(entry(*menu, "Не импортировать")->isChecked(), false);
    QCOMPARE(entry(*menu, "Цена")->isChecked(), true);
    QCOMPARE(entry(*menu, "Название (используется Наименование)")->isChecked(), false);
}

void ExcelMappingDialogTest::takenDestinationMovesAndTheMenuNamesItsHolder() {
    ExcelMappingDialog dialog(nullptr, HEADER, preview_rows());
    choose(dialog, 0, "Название");
    // Source 0 holds the destination by now, so the menu of source 2 offers it only under the text
    // with the holder. Choosing it takes it away from source 0 without a question.
    choose(dialog, 2, "Название (используется Наименование)");
    QCOMPARE(dialog.mapping(), Mapping({{2, COL_NAME}}));
    QCOMPARE(header_texts(dialog),
             QStringList({"Наименование", "Цена закупки", "Колонка 3 → Название", "Штрих-код"}));
    QCOMPARE(dialog.summary_label()->text(), QStringLiteral("Назначения: Колонка 3 → Название"));
    // the former holder is unassigned now and its menu names the new holder
    const std::unique_ptr<QMenu> menu = dialog.assignment_menu(0);
    QVERIFY(entry(*menu, "Не импортировать")->isChecked());
    QVERIFY(entry(*menu, "Название (используется Колонка 3)") != nullptr);
    QVERIFY(entry(*menu, "Название") == nullptr);
}

void ExcelMappingDialogTest::doNotImportRemovesTheAssignment() {
    ExcelMappingDialog dialog(nullptr, HEADER, preview_rows());
    choose(dialog, 3, "Штрихкод");
    choose(dialog, 1, "Стоимость");
    // Clearing source 3 must leave the assignment of source 1 as it was; clearing that one too
    // brings the summary back to its empty form.
    choose(dialog, 3, "Не импортировать");
    QCOMPARE(dialog.mapping(), Mapping({{1, COL_COST}}));
    QCOMPARE(header_texts(dialog)[3], QStringLiteral("Штрих-код"));
    QCOMPARE(dialog.summary_label()->text(), QStringLiteral("Назначения: Цена закупки → Стоимость"));
    choose(dialog, 1, "Не импортировать");
    QCOMPARE(dialog.summary_label()->text(), QStringLiteral("Назначения: нет"));
    QVERIFY(dialog.mapping().empty());
}

void ExcelMappingDialogTest::reassigningASourceFreesItsOldDestination() {
    ExcelMappingDialog dialog(nullptr, HEADER, preview_rows());
    choose(dialog, 1, "Цена");
    // A source has one destination at most, so the second choice replaces the first instead of
    // adding to it.
    choose(dialog, 1, "Стоимость");
    QCOMPARE(dialog.mapping(), Mapping({{1, COL_COST}}));
    // "Цена" is free again: nobody is named as its holder
    const std::unique_ptr<QMenu> menu = dialog.assignment_menu(0);
    QVERIFY(entry(*menu, "Цена") != nullptr);
    QVERIFY(entry(*menu, "Стоимость (используется Цена закупки)") != nullptr);
}

void ExcelMappingDialogTest::startingMapping_data() {
    QTest::addColumn<Mapping>("start");
    QTest::addColumn<Mapping>("expected");
    QTest::addColumn<QString>("summary");
    QTest::newRow("none") << Mapping{} << Mapping{} << "Назначения: нет";
    QTest::newRow("applied") << Mapping{{0, COL_NAME}, {3, COL_BARCODE}}
                             << Mapping{{0, COL_NAME}, {3, COL_BARCODE}}
                             << "Назначения: Наименование → Название; Штрих-код → Штрихкод";
    // The header has four columns, so sources 0 to 3 are valid; -1 and 4 lie just outside on
    // either side. The one valid entry must survive among them.
    QTest::newRow("sources outside the header skipped")
        << Mapping{{-1, COL_NAME}, {4, COL_PRICE}, {1, COL_COST}} << Mapping{{1, COL_COST}}
        << "Назначения: Цена закупки → Стоимость";
    // The sources are all valid here, so only the destinations can be the reason for skipping.
    QTest::newRow("destinations not offered skipped")
        << Mapping{{0, COL_ID}, {1, COL_LAST_PURCHASE_COST}, {2, COL_ACTIONS}, {3, 99}} << Mapping{}
        << "Назначения: нет";
    // Later means the higher source index: std::map is walked in key order, so source 2 comes
    // after source 0 however the map was written.
    QTest::newRow("a later entry takes the destination")
        << Mapping{{0, COL_PRICE}, {2, COL_PRICE}} << Mapping{{2, COL_PRICE}}
        << "Назначения: Колонка 3 → Цена";
}

void ExcelMappingDialogTest::startingMapping() {
    QFETCH(Mapping, start);
    QFETCH(Mapping, expected);
    QFETCH(QString, summary);
    // The starting mapping goes in as the fourth argument, which the other tests leave out.
    ExcelMappingDialog dialog(nullptr, HEADER, preview_rows(), start);
    // show() returns at once, where exec() would wait for the dialog to be closed.
    dialog.show();
    QCOMPARE(dialog.mapping(), expected);
    QCOMPARE(dialog.summary_label()->text(), summary);
    // The loop walks the expected mapping, not the starting one, because a skipped source such as
    // -1 has no header item to look at.
    for (const auto& [source, destination] : expected) {
        QCOMPARE(dialog.preview()->horizontalHeaderItem(source)->text(),
                 QString(dialog.source_label(source) + " → " + HEADERS[destination]));
    }
}

// The moc output is included below because the Q_OBJECT class is declared in a .cpp, where no
// header brings it in.
TALDOR_REGISTER_TEST(ExcelMappingDialogTest);
#include "excel_mapping_dialog_test.moc"
