/*
 * Drives the main window's set-price and print-by-search commands against a local service and
 * checks the panel text, the request bodies and the label file. Before each test init() resets the
 * service, loads a shop with one priced item, opens a window in a new folder and clears the
 * journal. A test queues its answers in ScriptedPrompts first, then triggers a command, which has
 * used up those answers when trigger() returns. Only then are the recorded prompts, the journal
 * and label.dat compared.
 */
#include "labels/no_scroll_spin_box.h"
#include "labels/print_label_dialog.h"
#include "labels/set_price_dialog.h"
#include "support/kolvex_journal.h"
#include "support/scripted_prompts.h"
#include "support/test_registry.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace taldor;
using namespace taldor::testing;
using Json = nlohmann::json;

namespace {

// The expected request bodies spell this id out as 7, so changing it here means changing those
// strings too.
constexpr qint64 PRICED_ITEM_ID = 7;
const QString PRICED_BARCODE = QStringLiteral("4607000000017");

// One item with a price history of 1500, 1500, 1200 (newest first), price 1300 in the
// catalogue, 12.7 in stock.
Json shop_with_one_item(Json state) {
    state["colors"] = Json::array({{{"id", 1}, {"name", "Синий"}}});
    // The catalogue price 1300 occurs nowhere in the price log, so a label showing 1300 took it
    // from the catalogue, while 1500 and 1200 can only come from the log.
    Json item = {{"id", PRICED_ITEM_ID},
                 {"name", "Платье"},
                 {"code", "1001"},
                 {"articul", "PL-1"},
                 {"barcodes", Json::array({PRICED_BARCODE.toStdString()})},
                 {"color_id", 1},
                 {"prices", {{"1", 1300.0}}},
                 {"last_purchase_cost", 700.0},
                 {"stock", {{"1", 12.7}}}};
    state["items"] = Json::array({item});
    Json log = Json::array();
    // Only the first element names std::tuple; the list's type is deduced from it and the other
    // braces convert to it. The two newest values are equal, so the old price expected below,
    // 1200, is the latest value that differs from the current one, not simply the previous entry.
    for (const auto& [id, value, date] : {std::tuple{1, 1200.0, 100}, {2, 1500.0, 200}, {3, 1500.0, 300}}) {
        log.push_back({{"id", id},
                       {"item_id", PRICED_ITEM_ID},
                       {"price_type_id", 1},
                       {"value", value},
                       {"date", date}});
    }
    state["price_log"] = log;
    return state;
}

// Returns the bodies in journal order, for one path. Callers compare the whole list, so a request
// sent twice fails as surely as one with a wrong body, and key order and number format count too.
QStringList sent_bodies(const KolvexLocal& service, const char* path) {
    QStringList bodies;
    for (const Json& entry : service.journal(QString::fromLatin1(path))) {
        bodies.append(taldor::testing::shown(entry.at("body_text")));
    }
    return bodies;
}

// Selects by the item's data, not by its visible caption. An unknown kind makes findData() return
// -1, which leaves the combo box with nothing selected.
void choose_kind(ItemSearchDialog& dialog, const QString& kind) {
    auto* combo = dialog.findChild<QComboBox*>();
    combo->setCurrentIndex(combo->findData(kind));
}

// The Return key starts the search. Callers read the panel or click OK straight afterwards, so the
// search has to be finished when keyClick() returns.
void search_in(ItemSearchDialog& dialog, const QString& text, bool by_code = false) {
    dialog.by_code_button()->setChecked(by_code);
    auto* edit = dialog.findChild<QLineEdit*>();
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Tests split this text into lines and address them by index: 5 is the current price, 6 the old
// price, 7 the quantity. A line inserted into the panel shifts them.
QString panel_of(const ItemSearchDialog& dialog) {
    return dialog.findChild<QPlainTextEdit*>()->toPlainText();
}

} // namespace

// "Установка цены на товар" and "Печать (поиск)" on the main window against kolvex-local:
// the requests as the service receives them, the price change it performs, the label files.
class PriceCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void setPriceChangesThePriceAndPrintsTheLabel();
    void setPriceBeforeASearchShowsTheError();
    void refusedPerformOnlyWarnsAndTheLabelOfferFollows();
    void printBySearchKeepsTheFoundItemAndWritesTheChosenCopies();

private:
    // Declared before the window, so it is destroyed after it: the service and the folder outlive
    // the window that uses them.
    WindowFixture m_fixture;
    std::unique_ptr<MainWindow> m_window;
};

// Qt Test runs no test function of the class when this one fails, so a service that did not start
// is reported once, with its own error text.
void PriceCommandsTest::initTestCase() {
    QVERIFY2(m_fixture.service_running(), qPrintable(m_fixture.service_error()));
}

// The order matters: the state is read after the reset, so the item is put into a fresh state, and
// the journal is cleared last, so nothing sent while the window opened counts as a test's request.
void PriceCommandsTest::init() {
    m_fixture.service().reset();
    m_fixture.service().set_state(shop_with_one_item(m_fixture.service().state()));
    m_fixture.new_folder();
    m_window = m_fixture.open_window();
    m_fixture.service().clear_journal();
}

void PriceCommandsTest::setPriceChangesThePriceAndPrintsTheLabel() {
    QStringList panel;
    ScriptedPrompts prompts;
    // The callback acts as the user while the dialog is open. It copies the panel out by
    // reference, because the dialog is not available once the command has returned. The cast to a
    // reference throws if another dialog type appears.
    prompts.expect_dialog([&](QDialog& dialog) {
        auto& set_price_dialog = dynamic_cast<SetPriceDialog&>(dialog);
        choose_kind(set_price_dialog, QStringLiteral("item")); // the old price is hidden, still sent
        search_in(set_price_dialog, PRICED_BARCODE);
        panel = panel_of(set_price_dialog).split(QLatin1Char('\n'));
        set_price_dialog.new_price_spin()->setValue(1450.0);
        set_price_dialog.ok_button()->click();
        return dialog.result();
    });
    // These follow the dialog in this order: print a label, how many copies, and the closing
    // message with the file name. In recorded() the dialog is entry 0, so the print question is
    // entry 1.
    prompts.expect_question(QMessageBox::Yes).expect_number(PromptKind::InputInt, 3).expect_information();
    m_window->test_view().commands.set_price->trigger();
    QCOMPARE(panel.value(0), QStringLiteral("Название: Платье"));
    QCOMPARE(panel.value(3), QStringLiteral("Цвет: Синий | Размер: "));
    // The current price is the newest log entry, 1500, not the catalogue's 1300, and thousands are
    // set apart by a space.
    QCOMPARE(panel.value(5), QStringLiteral("Текущая цена: 1 500"));
    QCOMPARE(panel.value(6), QStringLiteral("Старая цена: 1 200"));
    // The stock of 12.7 appears as 12 here, while the print dialog at the end of this test shows
    // it as 13.
    QCOMPARE(panel.value(7), QStringLiteral("Кол-во: 12"));
    QCOMPARE(prompts.recorded().value(1).text, QStringLiteral("Печать этикетки?"));
    QVERIFY(prompts.recorded().last().text.startsWith(QStringLiteral("Файл этикеток создан: ")));

    const KolvexLocal& service = m_fixture.service();
    QCOMPARE(sent_bodies(service, "/v1/ItemPriceLog/Get"),
             QStringList{R"({"item_ids":[7],"price_type_ids":[1]})"});
    QCOMPARE(sent_bodies(service, "/v1/DocSetPrice/Add"), QStringList{R"({"price_type_id":1})"});
    const Json documents = service.state()["setprice_docs"];
    QCOMPARE(documents.size(), std::size_t(1));
    // The service assigns the document's id, so it is read back from its state and put into the
    // expected bodies of the two requests that refer to it.
    const qint64 document = documents[0]["id"].get<qint64>();
    // The base value is the old price the search found, 1200, although the dialog never showed it
    // as a field to fill in.
    QCOMPARE(sent_bodies(service, "/v1/SetPriceOperation/Add"),
             QStringList{
                 QStringLiteral(R"([{"document_id":%1,"item_id":7,"base_value":1200.0,"new_value":1450.0}])")
                     .arg(document)});
    // Each of these comparisons looks at one path, so they prove what was sent and how often, but
    // not the order between the paths.
    QCOMPARE(sent_bodies(service, "/v1/DocSetPrice/Perform"),
             QStringList{QStringLiteral(R"({"id":%1})").arg(document)});

    const QList<QByteArray> label_lines = m_fixture.folder().read(QStringLiteral("label.dat")).split('\n');
    // With the kind "item" the price is the second column. The two commas in a row are the empty
    // size, and prices have a point and two decimals.
    const QByteArray label = "Платье,1450.00,PL-1,1001," + PRICED_BARCODE.toUtf8() + ",,Синий,1200.00";
    QCOMPARE(label_lines.size(), 5); // header, three copies, nothing after the last line end
    QCOMPARE(label_lines[0].trimmed(), QByteArray("name,price,articul,code,barcode,size,color,old_price"));
    for (int copy = 1; copy <= 3; ++copy) {
        QCOMPARE(label_lines[copy].trimmed(), label);
    }

    // The next search, in either dialog, shows the new price.
    service.clear_journal();
    ScriptedPrompts again;
    again.expect_dialog([&](QDialog& dialog) {
        auto& print_dialog = dynamic_cast<PrintLabelDialog&>(dialog);
        search_in(print_dialog, QStringLiteral("1001"), true);
        panel = panel_of(print_dialog).split(QLatin1Char('\n'));
        // Ends the dialog without pressing OK, so nothing is printed and no further answer has to
        // be queued.
        return int(QDialog::Rejected);
    });
    m_window->test_view().commands.print_by_search->trigger();
    QCOMPARE(panel.value(5), QStringLiteral("Текущая цена: 1 450"));
    // The log now reads 1450, 1500, 1500, 1200 from the newest on, so the latest value that
    // differs from 1450 is 1500.
    QCOMPARE(panel.value(6), QStringLiteral("Старая цена: 1 500"));
    QCOMPARE(panel.value(7), QStringLiteral("Кол-во: 13"));
    QCOMPARE(journal_paths(service),
             QStringList({"/v1/Item/Search", "/v1/Item/GetExt", "/v1/ItemPriceLog/Get"}));
}

// Pressing OK with no item found must end in the error box before anything reaches the service;
// the empty journal proves the second part.
void PriceCommandsTest::setPriceBeforeASearchShowsTheError() {
    ScriptedPrompts prompts;
    prompts.expect_dialog([](QDialog& dialog) {
        dynamic_cast<SetPriceDialog&>(dialog).ok_button()->click();
        return dialog.result();
    });
    prompts.expect_critical();
    m_window->test_view().commands.set_price->trigger();
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Установка цен"));
    QCOMPARE(prompts.recorded().last().text, QStringLiteral("Нет данных товара. Сначала выполните поиск."));
    QVERIFY(m_fixture.service().journal().empty());
}

void PriceCommandsTest::refusedPerformOnlyWarnsAndTheLabelOfferFollows() {
    // Both answers are replaced: the operation is reported as added, then performing the document
    // is refused. The command therefore gets as far as its last request before it fails.
    m_fixture.service().add_fault({{"path", "/v1/SetPriceOperation/Add"}, {"body", {{"result", 1}}}});
    m_fixture.service().add_fault(
        {{"path", "/v1/DocSetPrice/Perform"}, {"body", {{"ok", false}, {"error", "closed period"}}}});
    ScriptedPrompts prompts;
    prompts.expect_dialog([](QDialog& dialog) {
        auto& set_price_dialog = dynamic_cast<SetPriceDialog&>(dialog);
        choose_kind(set_price_dialog, QStringLiteral("price"));
        search_in(set_price_dialog, PRICED_BARCODE);
        set_price_dialog.ok_button()->click();
        return dialog.result();
    });
    prompts.expect_warning().expect_question(QMessageBox::No);
    m_window->test_view().commands.set_price->trigger();
    QCOMPARE(prompts.recorded().value(1).title, QStringLiteral("Установка цены"));
    QCOMPARE(prompts.recorded().value(1).text, QStringLiteral("Не удалось провести документ установки цен."));
    // The question depends on the chosen kind: with "item" the first test sees the shorter "Печать
    // этикетки?".
    QCOMPARE(prompts.recorded().value(2).text, QStringLiteral("Печать этикетки для изменения цены?"));
    // The folder is new for each test, so a label file found here could only come from this
    // command.
    QVERIFY(!QFile::exists(m_fixture.file(QStringLiteral("label.dat"))));
}

void PriceCommandsTest::printBySearchKeepsTheFoundItemAndWritesTheChosenCopies() {
    ScriptedPrompts prompts;
    prompts.expect_dialog([](QDialog& dialog) {
        auto& print_dialog = dynamic_cast<PrintLabelDialog&>(dialog);
        choose_kind(print_dialog, QStringLiteral("price"));
        // Two blanks count as no input and bring up the first message, "Введите значение.".
        search_in(print_dialog, QStringLiteral("  "), true);
        search_in(print_dialog, QStringLiteral("1001"), true);
        search_in(print_dialog, QStringLiteral("999"), true); // not found: the earlier item stays
        print_dialog.copies_box()->setValue(2);
        print_dialog.ok_button()->click();
        return dialog.result();
    });
    // One message for the blank search, one for the code that is not found, and one after
    // printing. The first two appear while the dialog is still open, yet are recorded after it, as
    // entries 1 and 2.
    prompts.expect_information().expect_information().expect_information();
    m_window->test_view().commands.print_by_search->trigger();
    QCOMPARE(prompts.recorded().value(1).text, QStringLiteral("Введите значение."));
    QCOMPARE(prompts.recorded().value(2).text, QStringLiteral("Ничего не найдено."));
    QVERIFY(m_fixture.service().journal(QStringLiteral("/v1/DocSetPrice/Add")).empty());

    const QList<QByteArray> lines = m_fixture.folder().read(QStringLiteral("label.dat")).split('\n');
    // Header, two copies and the empty piece after the last line end. With the kind "price" the
    // price column comes last instead of second.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0].trimmed(), QByteArray("name,articul,code,barcode,size,color,old_price,price"));
    // The label's price is the catalogue's, the old price the history's.
    const QByteArray label = "Платье,PL-1,1001," + PRICED_BARCODE.toUtf8() + ",,Синий,1200.00,1300.00";
    QCOMPARE(lines[1].trimmed(), label);
    QCOMPARE(lines[2].trimmed(), label);

    // The kind is remembered for the next time.
    QVERIFY(
        m_fixture.folder().read(QStringLiteral("config.ini")).contains("last_search_template_kind = price"));
}

TALDOR_REGISTER_TEST(PriceCommandsTest);
#include "price_commands_test.moc"
