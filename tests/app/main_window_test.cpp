/*
 * Checks the main window's own behaviour, from layout and totals to shortcuts, prompts and saved
 * settings, with a shop that holds no data. The helper functions reach one shared service and one
 * fake clock through two global pointers, which are valid only between initTestCase and
 * cleanupTestCase. Each test writes a config.ini into its own temporary folder, opens a window on
 * it, acts through the pointers of TestView, and then compares widgets or reads the file again.
 * The folder is declared before the window, so it outlives it.
 */
#include "app/main_window.h"
#include "common/logging.h"
#include "support/fake_time.h"
#include "support/kolvex_local.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>

using namespace taldor;
using taldor::testing::FakeTime;
using taldor::testing::KolvexLocal;
using taldor::testing::ScriptedPrompts;
using taldor::testing::TempFolder;

namespace {

// The service the windows load their (empty) reference lists from.
KolvexLocal* g_service = nullptr;
// The clock of the windows' clients: their rate-limit waits take no real time.
FakeTime* g_time = nullptr;

// A configuration whose service address is set, so no "Configure API" box appears.
void write_config(const TempFolder& folder, const QByteArray& extra = {}) {
    // extra follows the [api] section, so it has to begin with a section header of its own; bare
    // keys would become part of [api].
    folder.write(QStringLiteral("config.ini"), "[api]\nkolvex_api = " + g_service->base_url().toUtf8() +
                                                   "\nrequest_timeout = 20\n\n" + extra);
}

// The folder must already hold the file from write_config, and g_time must be set. The constructor
// loads the lists before this returns.
std::unique_ptr<MainWindow> open_window(const TempFolder& folder) {
    return std::make_unique<MainWindow>(folder.file(QStringLiteral("config.ini")), g_time->timing());
}

// The texts in toolbar order. Actions shown by something other than a QToolButton, such as
// separators, are skipped.
QStringList toolbar_buttons(const MainWindow& window) {
    QStringList texts;
    const QList<QAction*> actions = window.toolbar()->actions();
    for (QAction* action : actions) {
        // qobject_cast accepts the null that widgetForAction returns for an action without a
        // widget, so no separate check is needed.
        if (auto* button = qobject_cast<QToolButton*>(window.toolbar()->widgetForAction(action))) {
            texts.append(button->text());
        }
    }
    return texts;
}

} // namespace

// Owns the service and the clock that the global pointers borrow. Windows and folders are local to
// each test, so tests share no configuration.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void constructionBuildsTheWindow();
    void totalsTextFollowsPrecision();
    void toolbarOrderAndMenus();
    void shortcutsTriggerOnceAfterRebuild();
    void clearTableAsks_data();
    void clearTableAsks();
    void settingsTakeEffectAtOnce();
    void requiredColumnsStayVisible();
    void columnChangesAreSavedOnceAfterTheLastChange();
    void closingSavesTheColumnStateAtOnce();

private:
    std::unique_ptr<KolvexLocal> m_service;
    FakeTime m_time;
};

// The pointers are set after the check, so if the service fails to run they stay null and Qt Test
// skips the test functions.
void MainWindowTest::initTestCase() {
    m_service = std::make_unique<KolvexLocal>(); // a shop without data
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
    g_service = m_service.get();
    g_time = &m_time;
}

// The pointers are cleared before the service is destroyed, so they do not outlive what they point
// to.
void MainWindowTest::cleanupTestCase() {
    g_service = nullptr;
    g_time = nullptr;
    m_service.reset();
}

void MainWindowTest::constructionBuildsTheWindow() {
    TempFolder folder;
    write_config(folder);
    auto window = open_window(folder);
    const MainWindow::TestView view = window->test_view();
    QCOMPARE(window->windowTitle(), QStringLiteral("KOLVEX | Склад (0.16.2)"));
    QCOMPARE(window->size(), QSize(1200, 600));
    // The count includes hidden columns; the column menu has an entry for each of the 19.
    QCOMPARE(view.table->columnCount(), 19);
    QCOMPARE(view.table->rowCount(), 1);
    QCOMPARE(view.purchase_combo->count(), 1);
    QCOMPARE(view.purchase_combo->itemText(0), QStringLiteral("Создать новый"));
    // The missing data is what tells the entry for a new document from a real one, which carries
    // its id.
    QVERIFY(!view.purchase_combo->itemData(0).isValid());
    QVERIFY(view.partner_combo->isEditable());
    // the loader repaired the file: every section is there now
    const QString text = QString::fromUtf8(folder.read(QStringLiteral("config.ini")));
    // write_config wrote [api] alone, so this section can only come from the window's loader. The
    // next check shows that the address given there survived the rewriting.
    QVERIFY(text.contains(QStringLiteral("[defaults]")));
    QVERIFY(text.contains(QStringLiteral("kolvex_api = ") + m_service->base_url()));
}

// With zero decimals the totals show whole numbers. A cost of 100 with a mark-up of 30 percent
// gives a price of 130, and a quantity of 2 makes that 200 and 260.
void MainWindowTest::totalsTextFollowsPrecision() {
    TempFolder folder;
    write_config(folder, "[defaults]\ndecimal_places_qty = 0\ndecimal_places_price_cost = 0\n"
                         "default_markup_percent = 30\n\n");
    auto window = open_window(folder);
    const MainWindow::TestView view = window->test_view();
    // An empty quantity is shown as nothing, while both sums show 0; hence the two spaces after
    // the first label.
    QCOMPARE(view.totals_label->text(), QStringLiteral("Кол-во  | Сумма стоимости 0 | Сумма с наценкой 0"));
    // a blank row takes the configured mark-up; a cost then moves the price by it
    QCOMPARE(view.table->get_number(0, COL_MARGIN), 30.0);
    // Setting the cost computes the price from the row's mark-up; the quantity then multiplies
    // both into the totals.
    view.table->set_number(0, COL_COST, 100);
    view.table->set_number(0, COL_QTY, 2);
    QCOMPARE(view.totals_label->text(),
             QStringLiteral("Кол-во 2 | Сумма стоимости 200 | Сумма с наценкой 260"));
}

void MainWindowTest::toolbarOrderAndMenus() {
    TempFolder folder;
    write_config(folder);
    auto window = open_window(folder);
    const MainWindow::TestView view = window->test_view();
    QCOMPARE(window->toolbar()->windowTitle(), QStringLiteral("Панель действий"));
    QVERIFY(!window->toolbar()->isMovable());
    const QStringList expected = {QStringLiteral("Строки"),   QStringLiteral("Файл"),
                                  QStringLiteral("Обновить"), QStringLiteral("Номенклатура"),
                                  QStringLiteral("Колонки"),  QStringLiteral("Система")};
    // Compares the whole list, so an extra button or a changed order fails too.
    QCOMPARE(toolbar_buttons(*window), expected);
    QCOMPARE(view.commands.print_by_search->toolTip(),
             QStringLiteral("Поиск товара по штрихкоду или коду и печать этикетки, не изменяя данные"));
    // the column menu: 19 entries, the required ones ticked and disabled
    QCOMPARE(view.column_actions.size(), 19);
    // Ticked and disabled together mean that the menu offers no way to hide these columns.
    for (int column : {COL_NAME, COL_BARCODE, COL_CODE, COL_QTY, COL_COST, COL_PRICE, COL_ID}) {
        QVERIFY(view.column_actions.value(column)->isChecked());
        QVERIFY(!view.column_actions.value(column)->isEnabled());
    }
    // The counterexample: an optional column keeps its entry enabled.
    QVERIFY(view.column_actions.value(COL_COLOR)->isEnabled());
    // commands 13 and 14 are reached through the menu only
    QVERIFY(!window->actions().contains(view.commands.check_updates));
    QVERIFY(!window->actions().contains(view.commands.open_settings));
    // Shows that the window's own action list is filled, so the two checks above cannot pass just
    // because it is empty.
    QVERIFY(window->actions().contains(view.add_to_doc_act));
}

// Each rebuild makes new actions with the same shortcuts. If the old ones stayed on the window, Qt
// would find the key ambiguous and would not emit triggered.
void MainWindowTest::shortcutsTriggerOnceAfterRebuild() {
    TempFolder folder;
    write_config(folder);
    auto window = open_window(folder);
    const MainWindow::TestView view = window->test_view();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Two rebuilds, so that actions left over from the first would show as well. view.commands
    // gives the current actions although view was fetched earlier.
    window->_refresh_toolbar();
    window->_refresh_toolbar();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Takes the keyboard away from a cell editor, which could otherwise use the keys itself.
    window->setFocus();

    // The file dialog a command opens first (cancelled here), if it is wired in yet.
    struct Shortcut {
        QAction* action;
        Qt::Key key;
        // Empty for a command that opens no file dialog; then nothing is scripted for it.
        std::optional<PromptKind> file_dialog;
    };
    const QList<Shortcut> shortcuts = {{view.commands.export_json, Qt::Key_S, PromptKind::SaveFile},
                                       {view.commands.export_excel, Qt::Key_E, PromptKind::SaveFile},
                                       {view.commands.import_json, Qt::Key_O, PromptKind::OpenFile},
                                       {view.commands.import_excel, Qt::Key_I, PromptKind::OpenFile}};
    for (const Shortcut& shortcut : shortcuts) {
        // Fresh for each shortcut, so a dialog one command failed to open cannot be used up by the
        // next.
        ScriptedPrompts prompts;
        if (shortcut.file_dialog) {
            prompts.expect_file(*shortcut.file_dialog, QString());
        }
        QSignalSpy spy(shortcut.action, &QAction::triggered);
        QTest::keyClick(window.get(), shortcut.key, Qt::ControlModifier);
        // 0 would mean that the shortcut is lost or ambiguous, 2 that it is bound twice.
        QCOMPARE(spy.count(), 1);
        TALDOR_VERIFY_ALL_ANSWERED(prompts);
    }
    view.table->add_empty_row();
    view.table->add_empty_row();
    view.table->setFocus();
    // The window starts with one row, two were added above, and Ctrl+N makes the fourth.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(view.table->rowCount(), 4);
    // Row 3 is the last of the four, and Delete then leaves three. The cell in the id column is
    // made current so the key acts on the row.
    view.table->setCurrentIndex(view.table->model()->index(3, COL_ID));
    QSignalSpy deletes(view.commands.delete_selected, &QAction::triggered);
    QTest::keyClick(window.get(), Qt::Key_Delete);
    QCOMPARE(deletes.count(), 1);
    QCOMPARE(view.table->rowCount(), 3);
}

// Three rows exist before the question, so 3 means untouched. After yes one row is left, not none,
// because the table keeps a blank row to type into.
void MainWindowTest::clearTableAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("rows_after");
    QTest::newRow("no keeps the rows") << int(QMessageBox::No) << 3;
    // Closing the box reports Cancel, which must count as a refusal just like No.
    QTest::newRow("closed keeps the rows") << int(QMessageBox::Cancel) << 3;
    QTest::newRow("yes clears") << int(QMessageBox::Yes) << 1;
}

void MainWindowTest::clearTableAsks() {
    QFETCH(int, answer);
    QFETCH(int, rows_after);
    TempFolder folder;
    write_config(folder);
    auto window = open_window(folder);
    const MainWindow::TestView view = window->test_view();
    view.table->add_empty_row();
    view.table->add_empty_row();
    ScriptedPrompts script;
    script.expect_question(QMessageBox::StandardButton(answer));
    // The second box is scripted only for yes, since a refusal ends without any further message.
    if (answer == QMessageBox::Yes) {
        script.expect_information();
    }
    window->_on_clear_table_requested();
    QVERIFY(script.all_answered());
    // Yes records the question and the message, the other answers the question alone.
    QCOMPARE(script.recorded().size(), answer == QMessageBox::Yes ? 2 : 1);
    QCOMPARE(script.recorded()[0].title, QStringLiteral("Очистить таблицу"));
    QCOMPARE(script.recorded()[0].text, QStringLiteral("Удалить все строки из таблицы?"));
    QCOMPARE(view.table->rowCount(), rows_after);
    if (answer != QMessageBox::Yes) {
        // Checked only for refusals: after yes, the last request is the closing message and no
        // longer the question. No as the default protects the rows from a careless Return.
        QCOMPARE(script.last_request().default_button, QMessageBox::No);
    }
    if (answer == QMessageBox::Yes) {
        QCOMPARE(script.recorded()[1].title, QStringLiteral("Очистка"));
        QCOMPARE(script.recorded()[1].text,
                 QStringLiteral("Таблица очищена. Добавьте новые строки или импортируйте данные."));
    }
}

// Follows one change of settings to each place it must reach: the table, the window's own value,
// the existing row, the toolbar and the file.
void MainWindowTest::settingsTakeEffectAtOnce() {
    TempFolder folder;
    write_config(folder);
    auto window = open_window(folder);
    const MainWindow::TestView view = window->test_view();
    // Remembered before the dialog, because the rebuild replaces the action and view.commands then
    // gives the new one.
    QAction* old_settings_action = view.commands.open_settings;
    ScriptedPrompts script;
    script.expect_dialog([](QDialog& dialog) {
        dialog.findChild<QSpinBox*>(QStringLiteral("decimal_places_price_cost"))->setValue(2);
        dialog.findChild<QSpinBox*>(QStringLiteral("decimal_places_qty"))->setValue(1);
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("default_markup_percent"))->setValue(25);
        return int(QDialog::Accepted);
    });
    window->open_config_dialog();
    QVERIFY(script.all_answered());
    QCOMPARE(view.table->cost_price_decimals(), 2);
    // Needs a new test_view call: the number in view was copied before the dialog.
    QCOMPARE(window->test_view().cost_price_decimals, 2);
    QCOMPARE(view.table->qty_decimals(), 1);
    // The blank row that already existed takes the new mark-up, not just rows added later.
    QCOMPARE(view.table->get_number(0, COL_MARGIN), 25.0);
    QVERIFY(view.commands.open_settings != old_settings_action); // toolbar rebuilt
    const QString text = QString::fromUtf8(folder.read(QStringLiteral("config.ini")));
    // The line break is part of the match, so "2.0" or "20" would not pass; the mark-up of 25 is
    // likewise expected without decimals.
    QVERIFY(text.contains(QStringLiteral("decimal_places_price_cost = 2\n")));
    QVERIFY(text.contains(QStringLiteral("default_markup_percent = 25\n")));
}

// The stored state asks to hide column 1, the name, and column 4, the colour. The name is
// required, so its entry is ignored, while the colour is hidden.
void MainWindowTest::requiredColumnsStayVisible() {
    TempFolder folder;
    write_config(folder,
                 "[table]\ncolumn_state = {\"widths\": {}, \"hidden\": {\"1\": true, \"4\": true}}\n\n");
    auto window = open_window(folder);
    const MainWindow::TestView view = window->test_view();
    QVERIFY(!view.table->isColumnHidden(COL_NAME));
    QVERIFY(view.table->isColumnHidden(COL_COLOR));
    // The menu has to agree with the restored state, or the first click on the entry would do
    // nothing visible.
    QVERIFY(!view.column_actions.value(COL_COLOR)->isChecked());
}

// Hiding a column and nine width changes, from 120 to 200 in steps of 10, must lead to one write.
// Each change starts the waiting time again, so the file is written once the changes stop.
void MainWindowTest::columnChangesAreSavedOnceAfterTheLastChange() {
    TempFolder folder;
    write_config(folder);
    auto window = open_window(folder);
    const MainWindow::TestView view = window->test_view();
    QSignalSpy saves(view.column_state_save_timer, &QTimer::timeout);
    view.column_actions.value(COL_COLOR)->setChecked(false);
    for (int width = 120; width <= 200; width += 10) {
        view.table->horizontalHeader()->resizeSection(COL_DESCRIPTION, width);
    }
    QVERIFY(view.column_state_save_timer->isActive());
    // The file has no column state yet, so the changes so far exist in the window alone.
    QVERIFY(!folder.read(QStringLiteral("config.ini")).contains("column_state"));
    // The timer runs on real time, not on the fake clock, so the test waits for it, at most three
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(saves.count(), 1, 3000);
    QVERIFY(!view.column_state_save_timer->isActive()); // nothing left to save a second time
    QCOMPARE(saves.count(), 1);
    const QString text = QString::fromUtf8(folder.read(QStringLiteral("config.ini")));
    // Column 2 holds the last width, 200, and none of the steps before it; the untouched columns 0
    // and 1 are stored with their width of 110.
    QVERIFY2(text.contains(QStringLiteral(
                 "[table]\ncolumn_state = {\"widths\": {\"0\": 110, \"1\": 110, \"2\": 200, ")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\"4\": true")));
}

// A change just before closing must not be lost while the timer is still waiting, so closing
// writes it directly.
void MainWindowTest::closingSavesTheColumnStateAtOnce() {
    TempFolder folder;
    write_config(folder);
    {
        // The inner block destroys this window before the file is read and a second window opens
        // on it.
        auto window = open_window(folder);
        const MainWindow::TestView view = window->test_view();
        view.table->horizontalHeader()->resizeSection(COL_ARTICUL, 173);
        QVERIFY(view.column_state_save_timer->isActive());
        window->close();
        // A stopped timer means that the save is done and no later one is pending.
        QVERIFY(!view.column_state_save_timer->isActive());
    }
    QVERIFY(folder.read(QStringLiteral("config.ini")).contains("\"0\": 173"));
    auto reopened = open_window(folder);
    // The round trip: the new window gets the width from the file alone, since the first window no
    // longer exists.
    QCOMPARE(reopened->test_view().table->columnWidth(COL_ARTICUL), 173);
}

// The moc code included below belongs after the class, because the Q_OBJECT class is defined in
// this .cpp file.
TALDOR_REGISTER_TEST(MainWindowTest);
#include "main_window_test.moc"
