/*
 * Drives the set-price and print dialogs through their widgets, with FakeServices in place of the
 * real searches and settings. A test fills the fake's table, types a text and presses Enter or
 * clicks a button, then reads the dialog's values and the calls the fake recorded. Message boxes
 * are met by ScriptedPrompts, which has to be told of a box before the action that opens it. Where
 * both dialogs should behave alike, one test runs for each through make_dialog; where they differ,
 * as on a search without result, each has its own test or row.
 */
#include "labels/no_scroll_spin_box.h"
#include "labels/print_label_dialog.h"
#include "labels/set_price_dialog.h"
#include "support/scripted_prompts.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <stdexcept>

using namespace taldor;
using taldor::testing::ScriptedPrompts;
using Json = nlohmann::json;

namespace {

// The entry the fake service finds: item 42, price 1300, stock 12.7.
Json found_entry(double price = 1300.0) {
    // The stock of 12.7 is chosen so that the two dialogs show different quantities: 12 when
    // setting a price and 13 when printing.
    Json entry = Json::parse(R"({"item": {"id": 42, "name": "Платье", "code": "1001", "articul": "PL-1",
        "color": {"name": "Синий"}, "size": "M"}, "item_id": 42, "last_purchase_cost": 700,
        "quantity": {"common": 12.7}})");
    entry["price"] = price;
    return entry;
}

// The service the dialogs see: answers searches from a table, counts them, keeps the template
// kind, and can run something while a search is under way.
struct FakeServices {
    // The key must equal the text as the dialog passes it on, which is without surrounding spaces.
    std::map<QString, Json> items; // search text -> entry
    // The current price, then the old one. Both differ from the entry's 1300, so a test can tell
    // whether a shown price came from the history or from the entry.
    PriceLogValues log_values{1500.0, 1200.0};
    bool log_fails = false;
    bool search_fails = false;
    QString stored_kind;
    QStringList stored_kinds;
    // The text and the by-code flag of each search, in the order of the calls.
    QList<std::pair<QString, bool>> searches;
    std::function<void()> during_search;

    // The lambdas hold a pointer to this object, so it must outlive the dialog and stay where it
    // is; the tests declare it before the dialog. They read the fields when called, so a test can
    // change the fake's behaviour after the dialog has been built.
    ItemSearchServices services() {
        ItemSearchServices services;
        services.search_item_info = [this](const QString& value, bool by_code) -> std::optional<Json> {
            // Recorded before anything else happens, so a search that fails or is interrupted by
            // the hook is counted as well.
            searches.append({value, by_code});
            if (during_search) {
                during_search();
            }
            if (search_fails) {
                // The dialog is expected to show this very text in its warning.
                throw std::runtime_error("Сервис недоступен");
            }
            const auto found = items.find(value);
            return found == items.end() ? std::nullopt : std::optional<Json>(found->second);
        };
        services.price_log_values = [this](qint64) {
            if (log_fails) {
                throw std::runtime_error("timeout");
            }
            return log_values;
        };
        services.stored_template_kind = [this] { return stored_kind; };
        // Each call is kept, so the tests can count how often a dialog stores the kind and not
        // just see the last value.
        services.store_template_kind = [this](const QString& kind) { stored_kinds.append(kind); };
        return services;
    }
};

// The print dialog or the set-price dialog, at two price decimals.
std::unique_ptr<ItemSearchDialog> make_dialog(bool print, FakeServices& fake) {
    if (print) {
        return std::make_unique<PrintLabelDialog>(2, fake.services());
    }
    return std::make_unique<SetPriceDialog>(2, fake.services());
}

// Entries are compared as text so that a failed QCOMPARE prints both. Json keeps its keys sorted,
// so the order in which fields were set does not matter, but 1300 and 1300.0 would count as
// different.
QString dumped(const Json& value) {
    return QString::fromStdString(value.dump());
}

void press_enter(QWidget* widget) {
    QTest::keyClick(widget, Qt::Key_Return);
}

// The key press is handled before this returns, so the callers can check the outcome of the search
// at once.
void search_for(ItemSearchDialog& dialog, QLineEdit* edit, const QString& text) {
    edit->setText(text);
    press_enter(edit);
    Q_UNUSED(dialog);
}

} // namespace

// The set-price and print dialogs on a fake service: the search on Enter, what a search shows
// and keeps, the template memory and the keys and buttons that accept.
class ItemDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void enterSearchesOnceAndKeepsTheDialogOpen_data();
    void enterSearchesOnceAndKeepsTheDialogOpen();
    void setPriceSearchFillsPanelAndBoxes();
    void setPriceNotFoundKeepsTheEarlierItem();
    void printNotFoundKeepsTheEarlierItem();
    void failedHistoryKeepsTheEntryPrices();
    void failedSearchWarns_data();
    void failedSearchWarns();
    void emptySearch_data();
    void emptySearch();
    void templateMemory_data();
    void templateMemory();
    void setPriceKeys();
    void printOkNeedsASearch();
    void printValuesAndCopiesRange();
};

void ItemDialogsTest::enterSearchesOnceAndKeepsTheDialogOpen_data() {
    QTest::addColumn<bool>("print");
    QTest::newRow("set price") << false;
    QTest::newRow("print") << true;
}

void ItemDialogsTest::enterSearchesOnceAndKeepsTheDialogOpen() {
    QFETCH(bool, print);
    FakeServices fake;
    fake.items[QStringLiteral("4600000000001")] = found_entry();
    fake.items[QStringLiteral("1001")] = found_entry();
    ScriptedPrompts prompts;
    const std::unique_ptr<ItemSearchDialog> dialog = make_dialog(print, fake);
    dialog->show();
    auto* edit = dialog->findChild<QLineEdit*>();
    // A widget has focus only in an active window, which some test platforms never provide, so the
    // check applies only when the window is active.
    QVERIFY(edit->hasFocus() || !dialog->isActiveWindow());
    // A second Enter reaching the field while the search still runs (a scanner's line end
    // delivered during the busy dialog) starts nothing.
    fake.during_search = [&] { press_enter(edit); };
    search_for(*dialog, edit, QStringLiteral(" 4600000000001 "));
    // A second search would run the hook again and add entries here. The key in the table has no
    // spaces, so the typed text must also have been trimmed.
    QCOMPARE(fake.searches.size(), 1);
    QCOMPARE(fake.searches[0].first, QStringLiteral("4600000000001"));
    QCOMPARE(fake.searches[0].second, false);
    QVERIFY(dialog->isVisible());
    // Rejected is also the value of a dialog that has not been closed. Together with isVisible()
    // it shows that Enter neither accepted nor closed the dialog.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(dumped(dialog->fetched()), dumped(found_entry()));

    // Without this the second search would press Enter inside itself again.
    fake.during_search = nullptr;
    dialog->by_code_button()->setChecked(true);
    search_for(*dialog, edit, QStringLiteral("1001"));
    QCOMPARE(fake.searches.size(), 2);
    QCOMPARE(fake.searches[1].second, true);
    // The text stays selected after a search, so the next scan or typed code replaces it.
    QCOMPARE(edit->selectedText(), QStringLiteral("1001"));
}

void ItemDialogsTest::setPriceSearchFillsPanelAndBoxes() {
    FakeServices fake;
    fake.items[QStringLiteral("1")] = found_entry();
    SetPriceDialog dialog(2, fake.services());
    search_for(dialog, dialog.findChild<QLineEdit*>(), QStringLiteral("1"));
    // The history's prices win over the entry's: 1500 and 1200 where the entry says 1300.
    QCOMPARE(dialog.new_price_spin()->value(), 1500.0);
    QCOMPARE(dialog.old_price(), 1200.0);
    const QStringList lines = dialog.findChild<QPlainTextEdit*>()->toPlainText().split(QLatin1Char('\n'));
    // The panel shows the history's prices too. The quantity is 12 because this dialog drops the
    // fraction of 12.7.
    QCOMPARE(lines,
             QStringList({"Название: Платье", "Код: 1001", "Артикул: PL-1", "Цвет: Синий | Размер: M",
                          "Стоимость: 700", "Текущая цена: 1 500", "Старая цена: 1 200", "Кол-во: 12"}));
    // At two decimals the box rounds this to 1750.46. The old price must stay as it was, since
    // editing one box does not touch the other.
    dialog.new_price_spin()->setValue(1750.456);
    const SetPriceDialog::Values values = dialog.values();
    QCOMPARE(values.new_price, 1750.46);
    QCOMPARE(values.old_price, 1200.0);
    QCOMPARE(values.search, QStringLiteral("1"));
    QCOMPARE(values.by_code, false);
    // The entry is handed on as the service gave it, still with its price of 1300, although the
    // boxes show other prices.
    QCOMPARE(dumped(values.fetched), dumped(found_entry()));
}

void ItemDialogsTest::setPriceNotFoundKeepsTheEarlierItem() {
    FakeServices fake;
    fake.items[QStringLiteral("1")] = found_entry();
    SetPriceDialog dialog(2, fake.services());
    auto* edit = dialog.findChild<QLineEdit*>();
    search_for(dialog, edit, QStringLiteral("1"));
    search_for(dialog, edit, QStringLiteral("2"));
    // The panel now shows only the message, but the earlier item is still held: the checks below
    // find its prices and its entry unchanged, so values() describes item "1" and not the failed
    // search.
    QCOMPARE(dialog.findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("Товар не найден"));
    QCOMPARE(edit->selectedText(), QStringLiteral("2"));
    QCOMPARE(dialog.new_price_spin()->value(), 1500.0);
    QCOMPARE(dialog.old_price(), 1200.0);
    QCOMPARE(dumped(dialog.values().fetched), dumped(found_entry()));
}

void ItemDialogsTest::printNotFoundKeepsTheEarlierItem() {
    FakeServices fake;
    fake.items[QStringLiteral("1")] = found_entry();
    PrintLabelDialog dialog(2, fake.services());
    auto* edit = dialog.findChild<QLineEdit*>();
    search_for(dialog, edit, QStringLiteral("1"));
    // Taken before the second search. Unlike the set-price dialog, this one reports the miss in a
    // box and leaves the panel alone.
    const QString panel = dialog.findChild<QPlainTextEdit*>()->toPlainText();
    ScriptedPrompts prompts;
    // The box opens inside the next search_for call, so it has to be announced first.
    prompts.expect_information();
    search_for(dialog, edit, QStringLiteral("2"));
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Поиск"));
    QCOMPARE(prompts.recorded().last().text, QStringLiteral("Ничего не найдено."));
    QCOMPARE(dialog.findChild<QPlainTextEdit*>()->toPlainText(), panel);
    QCOMPARE(dumped(dialog.result_values().fetched), dumped(found_entry()));
    // The old price from the first search's history survives the second search too.
    QCOMPARE(dialog.result_values().old_price, 1200.0);
}

void ItemDialogsTest::failedHistoryKeepsTheEntryPrices() {
    FakeServices fake;
    // At two decimals 1299.999 becomes 1300, so the checks also show that the entry's price is
    // rounded on the way to the boxes.
    fake.items[QStringLiteral("1")] = found_entry(1299.999);
    // The search itself succeeds and only the history lookup throws. No warning is prepared: the
    // dialog falls back to the entry's price for both boxes.
    fake.log_fails = true;
    SetPriceDialog dialog(2, fake.services());
    search_for(dialog, dialog.findChild<QLineEdit*>(), QStringLiteral("1"));
    QCOMPARE(dialog.new_price_spin()->value(), 1300.0);
    QCOMPARE(dialog.old_price(), 1300.0);
}

void ItemDialogsTest::failedSearchWarns_data() {
    QTest::addColumn<bool>("print");
    QTest::newRow("set price") << false;
    QTest::newRow("print") << true;
}

void ItemDialogsTest::failedSearchWarns() {
    QFETCH(bool, print);
    FakeServices fake;
    fake.search_fails = true;
    const std::unique_ptr<ItemSearchDialog> dialog = make_dialog(print, fake);
    ScriptedPrompts prompts;
    prompts.expect_warning();
    search_for(*dialog, dialog->findChild<QLineEdit*>(), QStringLiteral("1"));
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Поиск"));
    QCOMPARE(prompts.recorded().last().text, QStringLiteral("Сервис недоступен"));
    // With no earlier search to fall back on, the dialog holds no entry after the failure.
    QVERIFY(dialog->fetched().empty());
}

void ItemDialogsTest::emptySearch_data() {
    QTest::addColumn<bool>("print");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    // The dialogs differ in both the kind of box and its text. The kind travels through the table
    // as an int and is cast back in the test.
    QTest::newRow("set price") << false << int(PromptKind::Warning) << "Введите значение для поиска";
    QTest::newRow("print") << true << int(PromptKind::Information) << "Введите значение.";
}

void ItemDialogsTest::emptySearch() {
    QFETCH(bool, print);
    QFETCH(int, kind);
    QFETCH(QString, text);
    FakeServices fake;
    const std::unique_ptr<ItemSearchDialog> dialog = make_dialog(print, fake);
    ScriptedPrompts prompts;
    prompts.expect_box(PromptKind(kind));
    // Three spaces are trimmed to nothing, so the dialog has to complain without asking the
    // service, which the empty list of searches confirms.
    search_for(*dialog, dialog->findChild<QLineEdit*>(), QStringLiteral("   "));
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Поиск"));
    QCOMPARE(prompts.recorded().last().text, text);
    QVERIFY(fake.searches.isEmpty());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
}

void ItemDialogsTest::templateMemory_data() {
    QTest::addColumn<bool>("print");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("kind");
    QTest::newRow("set price, price") << false << "price"
                                      << "price";
    QTest::newRow("set price, item") << false << "item"
                                     << "item";
    // A stored kind that is not known, here "tag" and below an empty one, falls back to "item".
    QTest::newRow("set price, unknown") << false << "tag"
                                        << "item";
    QTest::newRow("print, price") << true << "price"
                                  << "price";
    QTest::newRow("print, unknown") << true << ""
                                    << "item";
}

void ItemDialogsTest::templateMemory() {
    QFETCH(bool, print);
    QFETCH(QString, stored);
    QFETCH(QString, kind);
    FakeServices fake;
    fake.stored_kind = stored;
    const std::unique_ptr<ItemSearchDialog> dialog = make_dialog(print, fake);
    dialog->show();
    auto* old_box = dialog->findChild<NoScrollSpinBox*>();
    QCOMPARE(dialog->template_kind(), kind);
    // Opening the dialog already stores the kind once, and it is the corrected one: a stored "tag"
    // is written back as "item".
    QCOMPARE(fake.stored_kinds, QStringList{kind});
    // The old price box belongs to the "price" kind only and is hidden for "item".
    QCOMPARE(old_box->isVisible(), kind == u"price");
    auto* combo = dialog->findChild<QComboBox*>();
    // Switches to the other kind by the data behind the combo entry, so the test does not depend
    // on the visible wording.
    combo->setCurrentIndex(
        combo->findData(kind == u"price" ? QStringLiteral("item") : QStringLiteral("price")));
    QCOMPARE(old_box->isVisible(), kind != u"price");
    // One store from opening and one from the switch; the change is kept at once, without the
    // dialog being accepted.
    QCOMPARE(fake.stored_kinds.size(), 2);
    QCOMPARE(fake.stored_kinds.last(), dialog->template_kind());
}

void ItemDialogsTest::setPriceKeys() {
    FakeServices fake;
    // With the "item" kind the old price box would be hidden and could not take the focus below.
    fake.stored_kind = QStringLiteral("price");
    fake.items[QStringLiteral("1")] = found_entry();
    SetPriceDialog dialog(2, fake.services());
    dialog.show();
    // The focus checks that follow mean nothing until the window is active, so the test waits for
    // that.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    search_for(dialog, dialog.findChild<QLineEdit*>(), QStringLiteral("1"));
    auto* old_box = dialog.findChild<NoScrollSpinBox*>();
    old_box->setFocus();
    // Enter in the old price box moves on to the new price and must not accept the dialog.
    press_enter(old_box);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.new_price_spin()->hasFocus());
    // The whole number is selected, which is why the digits typed next replace 1500.00 and do not
    // add to it.
    QCOMPARE(dialog.new_price_spin()->findChild<QLineEdit*>()->selectedText(), QStringLiteral("1500.00"));
    QTest::keyClicks(dialog.new_price_spin(), QStringLiteral("1650"));
    // Only here, in the new price box, does Enter accept. The typed 1650 has to be in the values
    // by then.
    press_enter(dialog.new_price_spin());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.values().new_price, 1650.0);
}

void ItemDialogsTest::printOkNeedsASearch() {
    FakeServices fake;
    fake.items[QStringLiteral("1")] = found_entry();
    PrintLabelDialog dialog(2, fake.services());
    dialog.show();
    {
        // The block limits the scripted prompts to the refused click; the steps after it are
        // expected to open no box.
        ScriptedPrompts prompts;
        prompts.expect_information();
        // Nothing has been found yet, so OK must explain itself and leave the dialog open.
        dialog.ok_button()->click();
        QCOMPARE(prompts.recorded().last().title, QStringLiteral("Печать"));
        QCOMPARE(prompts.recorded().last().text, QStringLiteral("Сначала выполните поиск."));
        QVERIFY(dialog.isVisible());
    }
    dialog.findChild<QLineEdit*>()->setText(QStringLiteral("1"));
    // The button runs the same search as Enter, and after it the same OK click is accepted.
    dialog.find_button()->click();
    QCOMPARE(fake.searches.size(), 1);
    dialog.ok_button()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void ItemDialogsTest::printValuesAndCopiesRange() {
    FakeServices fake;
    fake.items[QStringLiteral("1")] = found_entry();
    // An empty history, so both prices have to come from the entry.
    fake.log_values = {};
    PrintLabelDialog dialog(0, fake.services());
    search_for(dialog, dialog.findChild<QLineEdit*>(), QStringLiteral("1"));
    QCOMPARE(dialog.copies_box()->minimum(), 1);
    QCOMPARE(dialog.copies_box()->maximum(), 10000);
    QCOMPARE(dialog.copies_box()->value(), 1);
    dialog.copies_box()->setValue(3);
    const PrintLabelDialog::ResultValues values = dialog.result_values();
    QCOMPARE(dumped(values.fetched), dumped(found_entry()));
    // Nothing was stored as the kind, so the dialog uses "item".
    QCOMPARE(values.template_kind, QStringLiteral("item"));
    QCOMPARE(values.old_price, 1300.0); // no history: the entry's price
    QCOMPARE(values.copies, 3);
    // At zero price decimals the quantity is still rounded by its own rule: 12.7 gives 13 here,
    // where the set-price dialog shows 12.
    QVERIFY(dialog.findChild<QPlainTextEdit*>()->toPlainText().endsWith(QStringLiteral("Кол-во: 13")));
}

TALDOR_REGISTER_TEST(ItemDialogsTest);
#include "item_dialogs_test.moc"
