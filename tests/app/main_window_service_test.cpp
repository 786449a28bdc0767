/*
 * Runs a real MainWindow against a local demo service and checks both what the window shows and
 * which requests the service recorded. One service process serves all tests, while its state, the
 * temporary folder and the fake clock are renewed before each test. open_window writes config.ini
 * and builds the window from it; the reference lists load inside the constructor, so expected
 * boxes must be scripted before that call. Tests that count later requests clear the journal after
 * construction. Keyboard tests first bring the grid's editor into focus, then send keys to
 * whichever widget has the keyboard, and wait for the lookup's result to appear in the table.
 */
#include "app/main_window.h"
#include "service/api_client.h"
#include "support/fake_time.h"
#include "support/kolvex_journal.h"
#include "support/kolvex_local.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <memory>
#include <numeric>

using namespace taldor;
using taldor::testing::FakeTime;
using taldor::testing::journal_paths;
using taldor::testing::KolvexLocal;
using taldor::testing::KolvexLocalOptions;
using taldor::testing::RefusingPort;
using taldor::testing::ScriptedPrompts;
using taldor::testing::shown;
using taldor::testing::TempFolder;
using Json = nlohmann::json;

namespace {

// The item must be one that demo_item found: reading a key of a null const Json throws, it does
// not give an empty text.
QString barcode_of(const Json& item, size_t which = 0) {
    return QString::fromStdString(item["barcodes"][which].get<std::string>());
}

// A scanner: types the text and Return, each key going to whatever has the keyboard then.
bool scan(const QString& text) {
    // The focus widget is looked up again for each character, because a key press can open or
    // close an editor and so move the keyboard. On false, part of the text may already have been
    // typed.
    for (const QChar digit : text) {
        if (QApplication::focusWidget() == nullptr) {
            return false;
        }
        // toLatin1 limits this helper to Latin-1 text; that is enough for digits, but a Cyrillic
        // letter would arrive as a null character.
        QTest::keyClick(QApplication::focusWidget(), digit.toLatin1());
    }
    if (QApplication::focusWidget() == nullptr) {
        return false;
    }
    // Return goes to the widget that has the keyboard after the last digit, which need not be the
    // one that got the first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    return true;
}

// Once a modal dialog (the lookup's busy dialog, a box) has closed, the window system makes the
// window below it active again; the offscreen platform leaves that to the test.
bool activate_again(QWidget& window) {
    // activateWindow is just a request to the window system, so the result is waited for; false
    // means the window did not become active before Qt's default timeout.
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Whether the open editor of the table's cell has the keyboard.
bool editing_with_keyboard(const ProductTable* table, int row, int column) {
    // indexWidget gives null when the cell has no editor. Comparing with the focus widget also
    // rules out an editor that is open while the keyboard is elsewhere.
    const QWidget* editor = table->indexWidget(table->model()->index(row, column));
    return editor != nullptr && editor == QApplication::focusWidget();
}

// The ids in the order shown. The first entry stands for a new document and has no id, so a combo
// with four entries yields three ids, and one with that entry alone yields an empty list.
QList<qint64> document_ids(const QComboBox* combo) {
    QList<qint64> ids;
    for (int index = 1; index < combo->count(); ++index) {
        ids.append(combo->itemData(index).toLongLong());
    }
    return ids;
}

// Compared as a whole, so a missing, repeated or reordered request fails the test. The documents
// come after the stocks because their request carries the id of the selected stock.
const QStringList START_UP_PATHS{QStringLiteral("/v1/Unit/Get"), QStringLiteral("/v1/ItemGroup/Get"),
                                 QStringLiteral("/v1/Stock/Get"), QStringLiteral("/v1/DocPurchase/Get"),
                                 QStringLiteral("/v1/Partner/Get")};

} // namespace

// The main window against the demo shop of kolvex-local: the reference data it loads while it
// is built, the row lookup through the grid's signals and the settings that change the client.
// The windows' clients run on a fake clock, so their rate-limit and back-off waits take no time.
class MainWindowServiceTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the first test and init before every test function
    // and every data row.
    void initTestCase();
    void init();

    void startUpLoadsTheReferenceDataInOrder();
    void withoutAServiceConstructionCompletesWithFourWarnings();
    void scanningADemoBarcodeFillsTheRow();
    void scanReturnAddRowScanBuildsAReceipt();
    // Qt Test pairs a test with its table by the "_data" suffix, so both names have to change
    // together.
    void afterALookupTheGridHasTheKeyboard_data();
    void afterALookupTheGridHasTheKeyboard();
    void aScanTypedAtTheGridWithoutAnEditorWritesNowhere();
    void partnerBoxShowsOnlyAPartnersName_data();
    void partnerBoxShowsOnlyAPartnersName();
    void lookupRefusesWithoutAPriceType();
    void reloadingDocumentsKeepsTheChosenOne();
    void acceptedSettingsReloadUnitsAndSelectTheDefaults();
    void changedAddressReloadsEveryList();

private:
    // defaults holds whole "key = value" lines, each with its line break, for the [defaults]
    // section. An empty address means the demo service.
    std::unique_ptr<MainWindow> open_window(const QByteArray& defaults = {}, const QString& address = {});
    // Gives a null Json when the demo shop has no item with this id.
    Json demo_item(qint64 id) const;
    // Shows the window with the keyboard in its grid's barcode cell of row 0.
    bool ready_to_scan(MainWindow& window);

    // Shared by all tests, since only its state is reset between them; the folder below is
    // replaced for each test.
    std::unique_ptr<KolvexLocal> m_service;
    std::unique_ptr<TempFolder> m_folder;
    FakeTime m_time;
};

// The demo option provides the items, stocks, documents and partners whose ids the tests name. If
// the service does not run, the failed check here makes Qt Test skip the test functions.
void MainWindowServiceTest::initTestCase() {
    KolvexLocalOptions options;
    options.demo = true;
    m_service = std::make_unique<KolvexLocal>(options);
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
}

// The preparation happens before a test, not after it, so a test that stopped at a failed check
// cannot leave its changes to the next one. The new FakeTime also drops the recorded sleeps, which
// two tests compare in full or in sum.
void MainWindowServiceTest::init() {
    m_service->reset();
    m_folder = std::make_unique<TempFolder>();
    m_time = FakeTime();
}

std::unique_ptr<MainWindow> MainWindowServiceTest::open_window(const QByteArray& defaults,
                                                               const QString& address) {
    // Only the test without a service passes an address of its own.
    const QString url = address.isEmpty() ? m_service->base_url() : address;
    // [defaults] is written last, so the caller's lines fall into that section without a header of
    // their own.
    m_folder->write(QStringLiteral("config.ini"), "[api]\nkolvex_api = " + url.toUtf8() +
                                                      "\nrequest_timeout = 20\n\n[defaults]\n" + defaults);
    // The constructor has already sent its requests when this returns. Waits go through
    // m_time.timing(), which is why they can be read from m_time.sleeps afterwards.
    return std::make_unique<MainWindow>(m_folder->file(QStringLiteral("config.ini")), m_time.timing());
}

// Asks the running service for its state instead of keeping a copy of the demo data here, so
// expected names, codes and barcodes follow whatever the service holds.
Json MainWindowServiceTest::demo_item(qint64 id) const {
    const Json state = m_service->state();
    for (const Json& item : state["items"]) {
        if (item["id"] == id) {
            return item;
        }
    }
    return {};
}

// Checks the requests first and the widgets filled from them second. Five requests have four gaps
// between them, hence the four sleeps of 0.5 expected below.
void MainWindowServiceTest::startUpLoadsTheReferenceDataInOrder() {
    ScriptedPrompts prompts; // no box at all
    auto window = open_window("partner_id = 2\n");
    const MainWindow::TestView view = window->test_view();

    const Json journal = m_service->journal();
    QCOMPARE(journal_paths(journal), START_UP_PATHS);
    // Index 3 is left out: the document request is the one with a filter, and it is compared
    // separately.
    for (int index : {0, 1, 2, 4}) {
        QCOMPARE(shown(journal[size_t(index)]["body_text"]), QStringLiteral("{}"));
    }
    // stock_ids is [1] because stock 1 was selected before the documents were asked for. The text
    // is compared literally, so the order of the keys counts as well.
    QCOMPARE(shown(journal[3]["body_text"]),
             QStringLiteral(R"({"performed":false,"blocked":false,"stock_ids":[1],"deleted":false,)"
                            R"("sort_orders":[{"column":"date","direction":"desc"}],"limit":50})"));
    // the client keeps half a second between requests, on the window's clock
    QCOMPARE(QList<double>(m_time.sleeps.begin(), m_time.sleeps.end()), QList<double>(4, 0.5));

    QCOMPARE(view.api_client->base(), m_service->base_url());
    QCOMPARE(view.api_client->default_timeout(), 20.0);
    QCOMPARE(view.table->unit_options().size(), 5);
    QCOMPARE(view.table->default_unit_id(), std::optional<int>(1));
    QVERIFY(view.table->group_options().contains(QStringLiteral("Обувь/Кроссовки")));
    // Two real stocks: this combo has no extra first entry, unlike the document combo.
    QCOMPARE(view.stock_combo->count(), 2);
    QCOMPARE(window->_selected_stock_id(), std::optional<qint64>(1));
    // The order is that of the service's answer, by date descending. Document 5 is absent because
    // it belongs to stock 2.
    QCOMPARE(document_ids(view.purchase_combo), (QList<qint64>{4, 3, 2}));
    // The entry for a new document is selected after loading, and it has no id to return.
    QCOMPARE(window->_selected_purchase_doc_id(), std::nullopt);
    QCOMPARE(view.partner_combo->count(), 5);
    QCOMPARE(window->_selected_partner_id(), std::optional<qint64>(2));
}

// A window must still be usable when each request fails. The port is declared before the window
// and so stays held for as long as the window exists.
void MainWindowServiceTest::withoutAServiceConstructionCompletesWithFourWarnings() {
    // A port held by this test that refuses every connection: no other process can take it.
    const RefusingPort refusing;
    QVERIFY(refusing.is_held());
    const QString closed_address = refusing.base_url();
    ScriptedPrompts prompts;
    // Four boxes for five lists: with no stock loaded there is none to ask documents for, so that
    // load brings neither a request nor a warning. They are scripted first because the constructor
    // shows them.
    prompts.expect_warning().expect_warning().expect_warning().expect_warning();
    auto window = open_window({}, closed_address);
    const MainWindow::TestView view = window->test_view();

    QVERIFY(prompts.all_answered());
    QStringList titles;
    for (const auto& prompt : prompts.recorded()) {
        titles.append(prompt.title);
        // The address has to be in the text, so that the user can see which setting the failure
        // concerns.
        QVERIFY2(prompt.text.contains(closed_address), qPrintable(prompt.text));
    }
    QCOMPARE(titles,
             (QStringList{QStringLiteral("Units Fetch Failed"), QStringLiteral("Groups Fetch Failed"),
                          QStringLiteral("Stocks Fetch Failed"), QStringLiteral("Partners Fetch Failed")}));
    QCOMPARE(view.stock_combo->count(), 0);
    QCOMPARE(view.partner_combo->count(), 0);
    // The entry for a new document does not depend on the service, so this combo is not empty as
    // the other two are.
    QCOMPARE(view.purchase_combo->count(), 1);
    QCOMPARE(view.purchase_combo->itemText(0), QStringLiteral("Создать новый"));
    // each of the four loads retried three times, 0 + 1 + 2 s apart, on the window's clock
    QCOMPARE(std::accumulate(m_time.sleeps.begin(), m_time.sleeps.end(), 0.0), 12.0);
}

// Covers both ways into the lookup, by barcode and by code. The item has two barcodes, which lets
// the test tell the scanned one from the first one.
void MainWindowServiceTest::scanningADemoBarcodeFillsTheRow() {
    const Json item = demo_item(10); // two barcodes
    QVERIFY(!item.is_null());
    ScriptedPrompts prompts;
    auto window = open_window();
    const MainWindow::TestView view = window->test_view();
    // Drops the start-up requests, so the journal comparison further down counts lookups alone.
    m_service->clear_journal();

    // a scanner types the barcode into the barcode cell and presses Return
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    view.table->setCurrentIndex(view.table->model()->index(0, COL_BARCODE));
    // Lets pending events run, so the cell's editor is there before it is fetched.
    QTest::qWait(0);
    auto* editor = qobject_cast<QLineEdit*>(view.table->indexWidget(view.table->currentIndex()));
    QVERIFY(editor != nullptr);
    // The second barcode is typed: if the lookup replaced it with the item's first one, the
    // barcode comparison below would fail.
    QTest::keyClicks(editor, QString::fromStdString(item["barcodes"][1].get<std::string>()));
    QTest::keyClick(editor, Qt::Key_Return); // the lookup starts once the key press is handled
    // Polls, since the answer comes after the key press has returned. Once the id is there, the
    // other cells of the row are compared without waiting.
    QTRY_COMPARE(view.table->get_text(0, COL_ID), QStringLiteral("10"));
    QCOMPARE(view.table->get_text(0, COL_BARCODE),
             QString::fromStdString(item["barcodes"][1].get<std::string>()));
    QCOMPARE(view.table->get_text(0, COL_NAME), QString::fromStdString(item["name"].get<std::string>()));
    QCOMPARE(view.table->get_text(0, COL_ARTICUL),
             QString::fromStdString(item["articul"].get<std::string>()));
    QCOMPARE(view.table->get_text(0, COL_ID), QStringLiteral("10"));
    // The scanned row stays at price 0 here, while the row looked up by code below gets the item's
    // price of type 1.
    QCOMPARE(view.table->get_number(0, COL_PRICE), 0.0);

    // and a typed code in a second row
    view.table->add_empty_row();
    // The signal is emitted directly, so this half tests the window's reaction without an editor
    // or the keyboard.
    emit view.table->codeEntered(1, QString::fromStdString(item["code"].get<std::string>()));
    QTRY_COMPARE(view.table->get_text(1, COL_ID), QStringLiteral("10"));
    // A code names no particular barcode, so the row receives the first of the two.
    QCOMPARE(view.table->get_text(1, COL_BARCODE),
             QString::fromStdString(item["barcodes"][0].get<std::string>()));
    QCOMPARE(view.table->get_number(1, COL_PRICE), item["prices"]["1"].get<double>());
    // One request per lookup: writing the barcode into row 1 did not start a second lookup by
    // barcode.
    QCOMPARE(journal_paths(m_service->journal()),
             (QStringList{QStringLiteral("/v1/Item/GetExt"), QStringLiteral("/v1/Item/GetExt")}));

    // the dialogs' search finds the same item
    const std::optional<Json> found =
        window->_search_item_info(QString::fromStdString(item["code"].get<std::string>()), true);
    // The search returns the item's data nested under "item", and it works without touching a
    // table row.
    QVERIFY(found.has_value());
    QCOMPARE((*found)["item"]["id"].get<qint64>(), qint64(10));
}

// The order matters: a widget gets the keyboard only in an active window, and the table needs it
// before the current cell changes so that the opening editor can take it over. Returns false
// instead of using QVERIFY, which would need a void function.
bool MainWindowServiceTest::ready_to_scan(MainWindow& window) {
    ProductTable* table = window.test_view().table;
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        return false;
    }
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, COL_BARCODE));
    // The editor may open a little later than the call that selects the cell, so its focus is
    // waited for.
    return QTest::qWaitFor([table] { return editing_with_keyboard(table, 0, COL_BARCODE); });
}

// Follows a user who starts with one row: scan, Ctrl+N, scan again. No mouse and no direct focus
// change is used after ready_to_scan.
void MainWindowServiceTest::scanReturnAddRowScanBuildsAReceipt() {
    const Json first = demo_item(10);
    const Json second = demo_item(11);
    ScriptedPrompts prompts; // no box at all
    auto window = open_window();
    ProductTable* table = window->test_view().table;
    QVERIFY(ready_to_scan(*window));

    QVERIFY(scan(barcode_of(first)));
    QTRY_COMPARE(table->get_text(0, COL_ID), QStringLiteral("10"));
    // no next row: the looked-up row stays current, the grid has the keyboard, no row added
    QVERIFY(activate_again(*window));
    // The grid itself has the keyboard, not a cell editor; that is what lets the Ctrl+N below
    // reach the window's command.
    QCOMPARE(QApplication::focusWidget(), table);
    QCOMPARE(table->currentIndex(), table->model()->index(0, COL_BARCODE));
    QCOMPARE(table->rowCount(), 1);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->currentIndex(), table->model()->index(1, COL_BARCODE));
    // The new row must be ready for the scanner without a click, otherwise the second scan would
    // go to the grid.
    QTRY_VERIFY(editing_with_keyboard(table, 1, COL_BARCODE));

    QVERIFY(scan(barcode_of(second)));
    QTRY_COMPARE(table->get_text(1, COL_ID), QStringLiteral("11"));
    QCOMPARE(table->get_text(1, COL_BARCODE), barcode_of(second));
    // Row 0 is checked again to show that the second scan wrote to row 1 and nowhere else.
    QCOMPARE(table->get_text(0, COL_ID), QStringLiteral("10"));
    QCOMPARE(table->get_text(0, COL_BARCODE), barcode_of(first));
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(prompts.all_answered());
}

// current_row is the row expected after the lookup: a hit moves on from row 0 to row 1, a miss
// stays at row 0 so the barcode can be corrected.
void MainWindowServiceTest::afterALookupTheGridHasTheKeyboard_data() {
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("current_row");
    QTest::newRow("found: the next row's barcode cell, editor open") << true << 1;
    QTest::newRow("not found: the looked-up row stays") << false << 0;
}

void MainWindowServiceTest::afterALookupTheGridHasTheKeyboard() {
    QFETCH(bool, known);
    QFETCH(int, current_row);
    // The second value is a barcode the demo shop does not have.
    const QString barcode = known ? barcode_of(demo_item(10)) : QStringLiteral("1234567890128");
    ScriptedPrompts prompts;
    // Only a miss shows a box. With a hit none is scripted, because the window is expected to move
    // on silently.
    if (!known) {
        prompts.expect_information();
    }
    auto window = open_window();
    ProductTable* table = window->test_view().table;
    // Gives the window a next row to move to; with a single row the looked-up row would stay
    // current even after a hit.
    table->add_empty_row();
    QVERIFY(ready_to_scan(*window));

    QVERIFY(scan(barcode));
    // Each case waits for its own sign that the lookup is over: the filled id, or the answered
    // box.
    if (known) {
        QTRY_COMPARE(table->get_text(0, COL_ID), QStringLiteral("10"));
    } else {
        QTRY_VERIFY(prompts.all_answered());
        QCOMPARE(prompts.recorded().constLast().text,
                 QStringLiteral("Товар не найден по штрихкоду %1.").arg(barcode));
    }
    QCOMPARE(table->currentIndex(), table->model()->index(current_row, COL_BARCODE));
    // Must come before the focus checks, since an inactive window has no focus widget to compare
    // with.
    QVERIFY(activate_again(*window));
    if (known) {
        QVERIFY(editing_with_keyboard(table, 1, COL_BARCODE));
    } else {
        QCOMPARE(QApplication::focusWidget(), table);
    }
    QCOMPARE(table->rowCount(), 2);
    // The next row is still blank, so neither a digit nor the Return of the scan spilled into it.
    QCOMPARE(table->get_text(1, COL_BARCODE), QString());
}

// With no editor open, typed characters reach the grid itself, and Qt's item views treat them as a
// search for a matching cell. The test shows that a scan in this state changes no cell, moves no
// selection and starts no lookup.
void MainWindowServiceTest::aScanTypedAtTheGridWithoutAnEditorWritesNowhere() {
    const Json first = demo_item(10);
    const Json second = demo_item(11);
    ScriptedPrompts prompts;
    auto window = open_window();
    ProductTable* table = window->test_view().table;
    table->add_empty_row();
    QVERIFY(ready_to_scan(*window));
    QVERIFY(scan(barcode_of(first)));
    QTRY_COMPARE(table->get_text(0, COL_ID), QStringLiteral("10"));
    QVERIFY(activate_again(*window));
    // The starting point: after the hit on row 0 the editor of row 1 is open, and Escape then
    // closes it.
    QVERIFY(editing_with_keyboard(table, 1, COL_BARCODE));
    // the editor closes (Escape here; a dialog taking the keyboard did the same): the grid keeps
    // the keyboard with no editor open, on an empty row below one whose barcode begins with
    // the same digits as the next scan
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(QApplication::focusWidget(), table);
    // A precondition of the test: without a shared first digit, a search by typed keys could not
    // land on row 0 and the test would prove nothing.
    QVERIFY(barcode_of(first).at(0) == barcode_of(second).at(0));
    m_service->clear_journal();

    QVERIFY(scan(barcode_of(second)));
    // Nothing is expected to happen, so there is no change to poll for; the pause gives an
    // unwanted lookup time to show itself.
    QTest::qWait(50);
    QCOMPARE(table->get_text(0, COL_BARCODE), barcode_of(first));
    QCOMPARE(table->get_text(0, COL_ID), QStringLiteral("10"));
    QCOMPARE(table->get_text(1, COL_BARCODE), QString());
    // Still row 1: the typed digits did not move the current cell up to the matching barcode in
    // row 0.
    QCOMPARE(table->currentIndex(), table->model()->index(1, COL_BARCODE));
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(m_service->journal().empty());
}

// Partner 2 is selected at the start. Only a full name, in any case, changes that; other text is
// replaced by the name of partner 2.
void MainWindowServiceTest::partnerBoxShowsOnlyAPartnersName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("selected");
    QTest::newRow("a name in other case selects that partner")
        << QStringLiteral("ооо «север обувь»") << qint64(3);
    QTest::newRow("part of a name gives the selected name back") << QStringLiteral("Петров") << qint64(2);
    QTest::newRow("an unknown name gives the selected name back") << QStringLiteral("Nobody") << qint64(2);
}

void MainWindowServiceTest::partnerBoxShowsOnlyAPartnersName() {
    QFETCH(QString, typed);
    QFETCH(qint64, selected);
    ScriptedPrompts prompts;
    auto window = open_window("partner_id = 2\n");
    const MainWindow::TestView view = window->test_view();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // what the completer offers is not the point here: the text as typed is
    auto* line = view.partner_combo->lineEdit();
    // setText does not count as typing for the completer, so no suggestion can alter the text
    // before Return is pressed.
    line->setText(typed);
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(window->_selected_partner_id(), std::optional<qint64>(selected));
    // Holds for all rows of the table: whatever was typed, the box ends up showing the name of the
    // partner that is really selected.
    QCOMPARE(line->text(), view.partner_combo->itemText(view.partner_combo->currentIndex()));
}

// Uses "2.0", which is not read as a whole number, so the window has no price type. Leaving the
// key out would not do: the other tests do that and their lookups run.
void MainWindowServiceTest::lookupRefusesWithoutAPriceType() {
    ScriptedPrompts prompts;
    auto window = open_window("price_type_id = 2.0\n");
    const MainWindow::TestView view = window->test_view();
    QCOMPARE(window->_price_type_id(), std::nullopt);
    m_service->clear_journal();
    // Scripted after construction and before the signal, so the warning can only belong to the
    // lookup.
    prompts.expect_warning();
    emit view.table->barcodeEntered(0, QStringLiteral("4607"));
    QTRY_VERIFY(prompts.all_answered());
    QCOMPARE(prompts.recorded().constLast().title, QStringLiteral("Настройки"));
    QCOMPARE(prompts.recorded().constLast().text,
             QStringLiteral("Укажите defaults.price_type_id в %1.").arg(view.config_path));
    // The refusal comes before any request, so the service sees nothing.
    QVERIFY(m_service->journal().empty());
}

// Two ways to reload: the command keeps the current choice, and a call with an id selects that
// document instead, so the choice goes from 3 to 3 and then to 2.
void MainWindowServiceTest::reloadingDocumentsKeepsTheChosenOne() {
    ScriptedPrompts prompts;
    auto window = open_window();
    const MainWindow::TestView view = window->test_view();
    window->_select_purchase_doc_by_id(3);
    view.commands.reload_purchases->trigger();
    QCOMPARE(window->_selected_purchase_doc_id(), std::optional<qint64>(3));
    window->reload_purchase_docs(true, 2); // a document just created or filled
    QCOMPARE(window->_selected_purchase_doc_id(), std::optional<qint64>(2));
}

// Changes two defaults but leaves the address alone, which decides how much is loaded again.
void MainWindowServiceTest::acceptedSettingsReloadUnitsAndSelectTheDefaults() {
    ScriptedPrompts prompts;
    auto window = open_window();
    const MainWindow::TestView view = window->test_view();
    // Kept just to compare pointers; it is not used as a client after the dialog, because the
    // window replaces it.
    const ApiClient* old_client = view.api_client;
    m_service->clear_journal();
    // The function runs when the dialog opens, fills the fields by object name and returns the
    // result the dialog closes with.
    prompts.expect_dialog([](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("default_stock_id"))->setText(QStringLiteral("2"));
        dialog.findChild<QLineEdit*>(QStringLiteral("partner_id"))->setText(QStringLiteral("3"));
        return int(QDialog::Accepted);
    });
    window->open_config_dialog();

    QVERIFY(prompts.all_answered());
    // test_view is called again because the pointer in view was taken before the dialog and still
    // means the former client.
    const ApiClient* new_client = window->test_view().api_client;
    QVERIFY(new_client != old_client);
    QCOMPARE(new_client->base(), m_service->base_url());
    // units always; the same address: the defaults are selected again, which loads the
    // documents of the newly selected stock
    QCOMPARE(journal_paths(m_service->journal()),
             (QStringList{QStringLiteral("/v1/Unit/Get"), QStringLiteral("/v1/DocPurchase/Get")}));
    QCOMPARE(window->_selected_stock_id(), std::optional<qint64>(2));
    // Document 5 is the only one of stock 2, so the list really belongs to the new stock.
    QCOMPARE(document_ids(view.purchase_combo), QList<qint64>{5});
    QCOMPARE(window->_selected_partner_id(), std::optional<qint64>(3));
}

void MainWindowServiceTest::changedAddressReloadsEveryList() {
    ScriptedPrompts prompts;
    auto window = open_window();
    m_service->clear_journal();
    // The added slash makes the address a different text that still reaches the same service, so
    // the change is noticed and the reload can succeed.
    const QString same_service = m_service->base_url() + QStringLiteral("/");
    prompts.expect_dialog([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("kolvex_api"))->setText(same_service);
        dialog.findChild<QSpinBox*>(QStringLiteral("request_timeout"))->setValue(7);
        return int(QDialog::Accepted);
    });
    window->open_config_dialog();

    QVERIFY(prompts.all_answered());
    const ApiClient* new_client = window->test_view().api_client;
    QCOMPARE(new_client->base(), same_service);
    QCOMPARE(new_client->default_timeout(), 7.0);
    // A new address may mean another shop, so all five lists are requested again in start-up
    // order, not just the units.
    QCOMPARE(journal_paths(m_service->journal()), START_UP_PATHS);
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// below, after the definition.
TALDOR_REGISTER_TEST(MainWindowServiceTest);
#include "main_window_service_test.moc"
