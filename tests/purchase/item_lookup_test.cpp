/*
 * Drives the product-row lookups, the two-step dialog search and the bulk item fetch against a
 * local demo service, and checks both what reaches the table and what goes over the wire. One
 * service is started for the whole class and reset before each test, so tests share the process
 * but not its data. A typical test queues answers or faults, prepares a table row, calls
 * ItemLookup directly, then compares row dictionaries, prompts and the request journal. Anything
 * queued has to be in place before the lookup runs, and the journal is read afterwards.
 */
#include "common/logging.h"
#include "labels/price_format.h"
#include "purchase/item_lookup.h"
#include "purchase/items_ext.h"
#include "purchase_fixture.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QTest>

using namespace taldor;
using namespace taldor::testing;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace {

using Cells = QMap<QString, QString>; // row-dictionary key -> expected text

// The keys of two row dictionaries whose values differ.
QStringList changed_keys(const OrderedJson& before, const OrderedJson& after) {
    // Walks `after` only, so a key that vanished from it is not reported. The result follows the
    // order of `after`, and since QCOMPARE on string lists is order-sensitive, the expected lists
    // below must name the keys in row_to_dict's order.
    QStringList keys;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key()) || before.at(it.key()) != it.value()) {
            keys.append(QString::fromStdString(it.key()));
        }
    }
    return keys;
}

// Strings come back bare and other values as JSON text, so a number reads "150.0" and a null reads
// "null". The expected cells must be written accordingly. A key missing from the dictionary makes
// at() throw rather than give an empty text.
QString cell(const OrderedJson& dict, const QString& key) {
    const OrderedJson& value = dict.at(key.toStdString());
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

// A row the user has started: a typed name, an ID from before, cost, quantity and price.
void prepare_row(ProductTable* table, const QString& barcode = QString()) {
    // These values double as markers. After a lookup, ID "77" or price "150.0" means the cell was
    // left alone, so neither may coincide with a value that a test's answer supplies.
    table->set_text(0, COL_NAME, QStringLiteral("typed"));
    table->set_text(0, COL_ID, QStringLiteral("77"));
    table->set_text(0, COL_COLOR, QStringLiteral("red"));
    table->set_number(0, COL_QTY, 2);
    table->set_number(0, COL_COST, 100);
    table->set_number(0, COL_PRICE, 150);
    table->set_text(0, COL_BARCODE, barcode);
}

// Returns a copy because the state it searches is a local snapshot that ends with the call. An
// unknown ID throws, so a changed demo shop fails here and not in a later comparison.
Json demo_item(const KolvexLocal& service, qint64 id) {
    const Json state = service.state();
    for (const Json& item : state["items"]) {
        if (item["id"] == id) {
            return item;
        }
    }
    throw std::runtime_error("no such demo item");
}

// For string fields only: get<std::string>() throws on a number or null. Costs and prices are
// therefore read with get<double>() in the tests.
QString text_of(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

// Qt Test runs the private slots as tests, feeding a slot from the one with the same name plus
// _data. A renamed test therefore has to be renamed together with its data slot.
class ItemLookupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void barcodeLookupFillsItsCellsAndNothingElse();
    void codeLookupWritesCodeBarcodeAndPrice();
    void entryShapes_data();
    void entryShapes();
    void failures_data();
    void failures();

    void searchItemInfoFindsTheEntryInTwoSteps();
    void searchItemInfoStopsWithoutAnId_data();
    void searchItemInfoStopsWithoutAnId();
    void searchItemInfoPassesFailuresOn();

    void fetchItemsExtSkipsFailedBatches();
    void fetchItemsExtReadsEveryAnswerShape();

private:
    // Lives as long as the test object. Fixtures and API clients are built on it inside the single
    // tests, so it must not be replaced between them.
    std::unique_ptr<KolvexLocal> m_service;
};

void ItemLookupTest::initTestCase() {
    m_service = start_demo_service();
    // A failed check in initTestCase makes Qt Test skip the test functions, so a service that did
    // not start gives one message with its error and not a failure per test.
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
}

void ItemLookupTest::init() {
    // Qt Test calls init() before each data row too, so faults left unused by one row do not reach
    // the next. Tests that count requests without clearing the journal first also rely on this.
    m_service->reset();
}

void ItemLookupTest::barcodeLookupFillsItsCellsAndNothingElse() {
    const Json item = demo_item(*m_service, 1);
    const QString barcode = text_of(item["barcodes"][0]);
    PurchaseFixture fixture(*m_service);
    fixture.reference().reload_stocks();
    // Comes after the stocks are loaded, so that entry 0 of the journal read below is the lookup's
    // own request.
    m_service->clear_journal();
    prepare_row(fixture.table);
    // Gives the code cell a value of its own, so that the barcode lookup overwriting or emptying
    // it would show.
    fixture.table->set_text(0, COL_CODE, QStringLiteral("C-1"));
    const OrderedJson before = fixture.table->row_to_dict(0);

    ScriptedPrompts prompts;
    BusyDialogWatcher watcher;
    ItemLookup(fixture.context()).on_barcode_entered(0, barcode);

    QCOMPARE(watcher.seen,
             QStringList{QStringLiteral("Поиск товара | Поиск по штрихкоду %1...").arg(barcode)});
    const OrderedJson after = fixture.table->row_to_dict(0);
    // The list is exact: price, margin, quantity and cost are absent, which shows that a barcode
    // lookup leaves them alone. The barcode is listed because prepare_row left that cell blank and
    // the lookup itself writes the scanned text.
    QCOMPARE(
        changed_keys(before, after),
        (QStringList{QStringLiteral("articul"), QStringLiteral("name"), QStringLiteral("description"),
                     QStringLiteral("last_purchase_cost"), QStringLiteral("barcode"), QStringLiteral("id")}));
    QCOMPARE(cell(after, QStringLiteral("barcode")), barcode);
    QCOMPARE(cell(after, QStringLiteral("name")), text_of(item["name"]));
    QCOMPARE(cell(after, QStringLiteral("description")), text_of(item["description"]));
    QCOMPARE(cell(after, QStringLiteral("articul")), text_of(item["articul"]));
    // The cell holds formatted text, not a number, so the expectation goes through the same
    // formatter with 0 decimals.
    QCOMPARE(cell(after, QStringLiteral("last_purchase_cost")),
             format_price_value(item["last_purchase_cost"].get<double>(), 0));
    QCOMPARE(cell(after, QStringLiteral("id")), QStringLiteral("1"));
    QCOMPARE(cell(after, QStringLiteral("code")), QStringLiteral("C-1"));
    // Compares the raw body text, so the order of the keys and the absence of spaces are checked
    // along with the values.
    QCOMPARE(shown(m_service->journal()[0]["body_text"]),
             QStringLiteral(R"({"price_type_id":1,"stock_id":1,"search":"%1","limit":1})").arg(barcode));
}

void ItemLookupTest::codeLookupWritesCodeBarcodeAndPrice() {
    const Json item = demo_item(*m_service, 1);
    PurchaseFixture fixture(*m_service);
    fixture.settings.price_type_id = QStringLiteral("2");
    fixture.reference().reload_stocks();
    // Index 1 is the second stock in the list. Together with price type 2 it makes the request
    // differ from the barcode test's, so a lookup that ignored the selection and sent 1 would be
    // caught.
    fixture.stock_combo->setCurrentIndex(1);
    m_service->clear_journal();
    prepare_row(fixture.table);
    const OrderedJson before = fixture.table->row_to_dict(0);
    ScriptedPrompts prompts;
    BusyDialogWatcher watcher;
    ItemLookup(fixture.context()).on_code_entered(0, text_of(item["code"]));

    QCOMPARE(watcher.seen,
             QStringList{QStringLiteral("Поиск товара | Поиск по коду %1...").arg(text_of(item["code"]))});
    const OrderedJson after = fixture.table->row_to_dict(0);
    // Compared with a barcode lookup, the code and the price are written as well, and
    // margin_percent and price_amount change along with the price.
    QCOMPARE(changed_keys(before, after),
             (QStringList{QStringLiteral("articul"), QStringLiteral("name"), QStringLiteral("description"),
                          QStringLiteral("last_purchase_cost"), QStringLiteral("margin_percent"),
                          QStringLiteral("price"), QStringLiteral("price_amount"), QStringLiteral("barcode"),
                          QStringLiteral("code"), QStringLiteral("id")}));
    QCOMPARE(cell(after, QStringLiteral("code")), text_of(item["code"]));
    QCOMPARE(cell(after, QStringLiteral("barcode")), text_of(item["barcodes"][0]));
    // The demo item keys its prices by price type as text, hence "2" and not an index.
    QCOMPARE(after["price"].get<double>(), item["prices"]["2"].get<double>()); // price type 2
    QCOMPARE(shown(m_service->journal()[0]["body_text"]),
             QStringLiteral(R"({"price_type_id":2,"stock_id":2,"search":"%1","limit":1})")
                 .arg(text_of(item["code"])));

    // a barcode already in the row stays
    prepare_row(fixture.table, QStringLiteral("4600000000001"));
    // In the first half the barcode cell was blank and got the item's first barcode; here it is
    // filled and is kept. A code lookup thus fills the barcode only where there is none.
    ItemLookup(fixture.context()).on_code_entered(0, text_of(item["code"]));
    QCOMPARE(fixture.table->get_text(0, COL_BARCODE), QStringLiteral("4600000000001"));
}

// A row lists only the cells it is about; others are not compared, apart from the three user cells
// that entryShapes() checks for all rows. "searched" is the text entered there, and "77" and
// "150.0" are prepare_row's values showing through.
void ItemLookupTest::entryShapes_data() {
    QTest::addColumn<bool>("by_code");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<Cells>("cells");
    const QByteArray plain =
        R"([{"item": {"id": 5, "name": "N", "articul": "A", "barcodes": ["B1", "B2"]}}])";
    // The barcode cell gets the scanned text and not "B1": the item's own barcodes do not replace
    // what was scanned.
    QTest::newRow("barcode: no last cost is empty")
        << false << plain << 0 << Cells{{"last_purchase_cost", ""}, {"id", "5"}, {"barcode", "searched"}};
    // The same answer as in the row above gives "0" here and an empty cell there, so the two
    // lookups treat a missing last cost differently. The entry has no price, so 150.0 stays.
    QTest::newRow("code: no last cost is 0")
        << true << plain << 0
        << Cells{{"last_purchase_cost", "0"}, {"code", "searched"}, {"barcode", "B1"}, {"price", "150.0"}};
    QTest::newRow("barcode: null last cost is empty")
        << false << QByteArray(R"([{"item": {}, "last_purchase_cost": null}])") << 0
        << Cells{{"last_purchase_cost", ""}};
    QTest::newRow("negative last cost is 0")
        << false << QByteArray(R"([{"item": {}, "last_purchase_cost": -10}])") << 0
        << Cells{{"last_purchase_cost", "0"}};
    QTest::newRow("last cost not a number is 0")
        << false << QByteArray(R"([{"item": {}, "last_purchase_cost": "abc"}])") << 0
        << Cells{{"last_purchase_cost", "0"}};
    // 1234.5 lies exactly between 1234 and 1235. Half to even picks 1234; rounding half up would
    // give 1 235.
    QTest::newRow("last cost rounded half to even and grouped")
        << false << QByteArray(R"([{"item": {}, "last_purchase_cost": 1234.5}])") << 0
        << Cells{{"last_purchase_cost", "1 234"}};
    QTest::newRow("last cost at two decimals")
        << true << QByteArray(R"([{"item": {}, "last_purchase_cost": 1234.567}])") << 2
        << Cells{{"last_purchase_cost", "1 234.57"}};
    // The 9 stands beside "item", not inside it, and is not taken as the ID, so 77 stays. The
    // texts are emptied all the same and the scanned barcode is still written.
    QTest::newRow("item not a map: texts emptied, no ID")
        << false << QByteArray(R"([{"item": "x", "id": 9, "last_purchase_cost": 5}])") << 0
        << Cells{{"name", ""}, {"description", ""}, {"articul", ""}, {"id", "77"}, {"barcode", "searched"}};
    // The description is present but empty, so the fallback covers an empty text and not just a
    // missing key.
    QTest::newRow("description falls back to fullname")
        << false << QByteArray(R"([{"item": {"description": "", "fullname": "Full"}}])") << 0
        << Cells{{"description", "Full"}};
    // An empty array still counts as the item's barcodes, so the single "B" is not used. The next
    // row shows the other side: a plain string is no array, and there "B" is taken.
    QTest::newRow("code: empty barcodes leave the cell empty")
        << true << QByteArray(R"([{"item": {"barcodes": [], "barcode": "B"}}])") << 0
        << Cells{{"barcode", ""}};
    QTest::newRow("code: single barcode when barcodes is no sequence")
        << true << QByteArray(R"([{"item": {"barcodes": "B1,B2", "barcode": "B"}}])") << 0
        << Cells{{"barcode", "B"}};
    QTest::newRow("code: price not a number is ignored")
        << true << QByteArray(R"([{"item": {}, "price": "abc"}])") << 0 << Cells{{"price", "150.0"}};
    // 99.5 at 0 decimals becomes 100 under half-to-even and half-up alike, so this row does not
    // tell the two apart; the 1234.5 row does.
    QTest::newRow("code: price written and rounded")
        << true << QByteArray(R"([{"item": {}, "price": 99.5}])") << 0 << Cells{{"price", "100.0"}};
    QTest::newRow("barcode: price not written")
        << false << QByteArray(R"([{"item": {}, "price": 99}])") << 0 << Cells{{"price", "150.0"}};
    // The first entry has no ID and the second has 3. That 77 stays shows the entries are not
    // merged to fill gaps.
    QTest::newRow("only the first of several")
        << false << QByteArray(R"([{"item": {"name": "First"}}, {"item": {"name": "Second", "id": 3}}])") << 0
        << Cells{{"name", "First"}, {"id", "77"}};
}

void ItemLookupTest::entryShapes() {
    QFETCH(bool, by_code);
    QFETCH(QByteArray, result);
    QFETCH(int, decimals);
    QFETCH(Cells, cells);
    PurchaseFixture fixture(*m_service);
    // The settings and the table each hold the number of decimals, so both are set, and before the
    // row is filled. With 2 decimals, 1234.567 must show as 1 234.57.
    fixture.settings.cost_price_decimals = decimals;
    fixture.table->configure_numeric_precision(0, decimals);
    // A lookup without a selected stock ends in a warning before any request, and the queued
    // answer would never be used.
    fixture.add_stock(qint64(1));
    prepare_row(fixture.table);
    answer_next(*m_service, "/v1/Item/GetExt", ok_answer(parsed(result)));
    ScriptedPrompts prompts;
    ItemLookup lookup(fixture.context());
    if (by_code) {
        lookup.on_code_entered(0, QStringLiteral("searched"));
    } else {
        lookup.on_barcode_entered(0, QStringLiteral("searched"));
    }
    const OrderedJson after = fixture.table->row_to_dict(0);
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        QCOMPARE(cell(after, it.key()), it.value());
    }
    // Holds for every data row: what the user typed for colour, quantity and cost survives. The
    // cost stays 100 even where the last purchase cost is written.
    QCOMPARE(cell(after, QStringLiteral("color")), QStringLiteral("red"));
    QCOMPARE(cell(after, QStringLiteral("quantity")), QStringLiteral("2.0"));
    QCOMPARE(cell(after, QStringLiteral("cost")), QStringLiteral("100.0"));
}

// `setup` is a keyword that failures() turns into a fixture change, a fault or a queued answer.
// `requests` is 0 where the lookup must stop before sending anything. In `text`, %URL% and %JSON%
// stand for parts known only at run time.
void ItemLookupTest::failures_data() {
    QTest::addColumn<bool>("by_code");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("log_line");
    QTest::addColumn<int>("requests");
    const int warning = int(PromptKind::Warning);
    const int critical = int(PromptKind::Critical);
    const int information = int(PromptKind::Information);
    const QString search = QStringLiteral("Поиск товара");
    const QString stock_title = QStringLiteral("Склад обязателен");
    const QString settings_text = QStringLiteral("Укажите defaults.price_type_id в /shop/config.ini.");

    QTest::newRow("barcode, no stock") << false << "no stock" << warning << stock_title
                                       << "Пожалуйста, выберите склад перед сканированием штрихкода."
                                       << "" << 0;
    QTest::newRow("code, no stock") << true << "no stock" << warning << stock_title
                                    << "Пожалуйста, выберите склад перед вводом кода."
                                    << "" << 0;
    // A stock is selected here, but its ID is 0, which must be treated like no selection.
    QTest::newRow("barcode, stock 0") << false << "stock 0" << warning << stock_title
                                      << "Пожалуйста, выберите склад перед сканированием штрихкода."
                                      << "" << 0;
    // The trailing space belongs to the prefix that failures() cuts off: 11 characters are
    // removed, nothing remains, and the price type is blank.
    QTest::newRow("no price type") << false << "price type " << warning << "Настройки" << settings_text << ""
                                   << 0;
    // Numeric, but not written as a whole number: "2.0" must be refused and not read as 2.
    QTest::newRow("price type 2.0") << true << "price type 2.0" << warning << "Настройки" << settings_text
                                    << "" << 0;
    QTest::newRow("price type 0") << false << "price type 0" << warning << "Настройки" << settings_text << ""
                                  << 0;
    // The expected count of 1 also says that a 400 is not sent again.
    QTest::newRow("barcode, request failed")
        << false << "status 400" << critical << search
        << "Не удалось выполнить поиск: 400 Client Error: Bad Request for url: %URL%/v1/Item/GetExt"
        << "[ERROR] Barcode lookup failed with fatal error" << 1;
    QTest::newRow("code, answer not JSON")
        << true << "invalid json" << critical << search << "Не удалось выполнить поиск: %JSON%"
        << "[ERROR] Code lookup failed with fatal error" << 1;
    // "unknown" matches no branch in failures(), so nothing is scripted and the demo shop itself
    // answers a search for 0000.
    QTest::newRow("barcode, nothing found")
        << false << "unknown" << information << search << "Товар не найден по штрихкоду 0000."
        << "" << 1;
    QTest::newRow("code, nothing found")
        << true << "unknown" << information << search << "Товар не найден по коду 0000."
        << "" << 1;
    // The scripted answer does hold a result entry. With "ok" false it must be ignored and
    // reported as nothing found, not as an error.
    QTest::newRow("ok false") << false << "ok false" << information << search
                              << "Товар не найден по штрихкоду 0000."
                              << "" << 1;
    // A usable entry follows the bad one in the scripted answer. The lookup must complain about
    // the first and not move on to the second.
    QTest::newRow("barcode, first result not a map")
        << false << "not a map" << warning << search
        << "Сервер вернул неожиданный ответ при поиске по штрихкоду."
        << "[WARNING] Barcode lookup returned unexpected entry type: [1]" << 1;
    QTest::newRow("code, first result not a map")
        << true << "not a map" << warning << search << "Сервер вернул неожиданный ответ при поиске по коду."
        << "[WARNING] Code lookup returned unexpected entry type: [1]" << 1;
}

// Sets up one failure, runs the lookup, then checks its traces: a single message box, an unchanged
// row, the number of requests and the log.
void ItemLookupTest::failures() {
    QFETCH(bool, by_code);
    QFETCH(QString, setup);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, log_line);
    QFETCH(int, requests);
    TempFolder folder;
    // Logging has to point at this row's own folder before the lookup runs, and is shut down
    // before the file is read further down.
    setup_logging(folder.file(QStringLiteral("log.txt")));
    PurchaseFixture fixture(*m_service);
    if (setup != QStringLiteral("no stock")) {
        fixture.add_stock(qint64(setup == QStringLiteral("stock 0") ? 0 : 1));
    }
    if (setup.startsWith(QStringLiteral("price type "))) {
        // "price type " is 11 characters long, so "price type 2.0" gives "2.0".
        fixture.settings.price_type_id = setup.mid(11);
    } else if (setup == QStringLiteral("status 400")) {
        m_service->add_fault({{"path", "/v1/Item/GetExt"}, {"status", 400}});
    } else if (setup == QStringLiteral("invalid json")) {
        m_service->add_fault({{"path", "/v1/Item/GetExt"}, {"invalid_json", true}});
    } else if (setup == QStringLiteral("ok false")) {
        answer_next(*m_service, "/v1/Item/GetExt",
                    {{"ok", false}, {"result", Json::array({{{"item", {}}}})}});
    } else if (setup == QStringLiteral("not a map")) {
        answer_next(*m_service, "/v1/Item/GetExt", ok_answer(parsed("[[1], {\"item\": {}}]")));
    }
    prepare_row(fixture.table);
    // Taken after the row is filled and before the lookup, so the comparison below covers only
    // what the lookup did.
    const OrderedJson before = fixture.table->row_to_dict(0);

    ScriptedPrompts prompts;
    // The data column carries the kind as an int, so it is cast back here. The expected box has to
    // be scripted before the lookup that opens it.
    prompts.expect_box(PromptKind(kind));
    ItemLookup lookup(fixture.context());
    if (by_code) {
        lookup.on_code_entered(0, QStringLiteral("0000"));
    } else {
        lookup.on_barcode_entered(0, QStringLiteral("0000"));
    }
    shutdown_logging();

    QVERIFY(prompts.all_answered());
    // all_answered() shows that the expected box appeared; the count shows that no second one
    // followed.
    QCOMPARE(prompts.recorded().size(), 1);
    QCOMPARE(prompts.recorded()[0].title, title);
    // The parser's wording is not pinned down. Only the text before %JSON% must match, and the
    // length check asks for more than the placeholder's 6 characters after it, so a message
    // without details fails.
    if (text.contains(QStringLiteral("%JSON%"))) {
        QVERIFY2(prompts.recorded()[0].text.startsWith(text.section(QStringLiteral("%JSON%"), 0, 0)),
                 qPrintable(prompts.recorded()[0].text));
        QVERIFY(prompts.recorded()[0].text.size() > text.size());
    } else {
        // replace() changes its string in place, so it works on a copy of the fetched text.
        QCOMPARE(prompts.recorded()[0].text,
                 QString(text).replace(QStringLiteral("%URL%"), m_service->base_url()));
    }
    QCOMPARE(QString::fromStdString(fixture.table->row_to_dict(0).dump()),
             QString::fromStdString(before.dump())); // the row keeps what the user typed
    // The journal is not cleared in this test, so the rows expecting 0 also require that building
    // the fixture and adding a stock send nothing.
    QCOMPARE(int(m_service->journal().size()), requests);
    const QString log = QString::fromUtf8(folder.read(QStringLiteral("log.txt")));
    // An empty log_line means the log is not checked, not that it must be empty.
    if (!log_line.isEmpty()) {
        QVERIFY2(log.contains(log_line), qPrintable(log));
    }
    if (kind == int(PromptKind::Critical)) { // with the error's details
        QVERIFY2(log.contains(QStringLiteral("taldor::Api")), qPrintable(log));
    }
}

// ---- The two-step search of the dialogs ----

void ItemLookupTest::searchItemInfoFindsTheEntryInTwoSteps() {
    const Json item = demo_item(*m_service, 1);
    PurchaseFixture fixture(*m_service);
    // The row lookups refuse an unusable price type with a warning; this search goes on with 1. No
    // stock was added either, and 1 is sent for it too.
    fixture.settings.price_type_id = QStringLiteral("x"); // none: 1 is sent
    ScriptedPrompts prompts;
    BusyDialogWatcher watcher;
    std::optional<Json> found =
        ItemLookup(fixture.context()).search_item_info(text_of(item["barcodes"][0]), false);
    QVERIFY(found.has_value());
    QCOMPARE(watcher.seen, (QStringList{QStringLiteral("Поиск товара | Поиск ID товара..."),
                                        QStringLiteral("Детали товара | Получение данных товара...")}));
    QCOMPARE((*found)["item"]["id"].get<qint64>(), qint64(1));
    Json journal = m_service->journal();
    QCOMPARE(journal.size(), size_t(2));
    QCOMPARE(shown(journal[0]["path"]), QStringLiteral("/v1/Item/Search"));
    QCOMPARE(shown(journal[0]["body_text"]),
             QStringLiteral(R"({"barcode":"%1"})").arg(text_of(item["barcodes"][0])));
    QCOMPARE(shown(journal[1]["path"]), QStringLiteral("/v1/Item/GetExt"));
    // The ID found by the first request is the only item asked for in the second, and the search
    // text is not sent again.
    QCOMPARE(shown(journal[1]["body_text"]), QStringLiteral(R"({"ids":[1],"price_type_id":1,"stock_id":1})"));

    // by code, with the configured price type and the default stock (not the selected one)
    m_service->clear_journal();
    // Stock 1 gets selected and stock 2 is the default, so the stock_id of 2 expected below can
    // only come from the default.
    fixture.settings.price_type_id = QStringLiteral("2");
    fixture.settings.default_stock_id = 2;
    fixture.add_stock(qint64(1));
    found = ItemLookup(fixture.context()).search_item_info(text_of(item["code"]), true);
    QVERIFY(found.has_value());
    QCOMPARE((*found)["price"].get<double>(), item["prices"]["2"].get<double>());
    journal = m_service->journal();
    QCOMPARE(shown(journal[0]["body_text"]), QStringLiteral(R"({"code":"%1"})").arg(text_of(item["code"])));
    QCOMPARE(shown(journal[1]["body_text"]), QStringLiteral(R"({"ids":[1],"price_type_id":2,"stock_id":2})"));
}

// `requests` tells where the search gave up: 1 means after the ID search, 2 means the details were
// asked for and then rejected.
void ItemLookupTest::searchItemInfoStopsWithoutAnId_data() {
    QTest::addColumn<QByteArray>("search_answer");
    QTest::addColumn<QByteArray>("details_answer"); // empty: the service answers
    QTest::addColumn<int>("requests");
    QTest::newRow("nothing found") << QByteArray(R"({"ok": true, "result": []})") << QByteArray() << 1;
    // Only the first ID counts. The valid 1 behind the 0 must not be tried, or a second request
    // would show up.
    QTest::newRow("ID 0") << QByteArray(R"({"ok": true, "result": [0, 1]})") << QByteArray() << 1;
    QTest::newRow("ID not a number") << QByteArray(R"({"ok": true, "result": ["abc", 1]})") << QByteArray()
                                     << 1;
    QTest::newRow("ok false") << QByteArray(R"({"ok": false, "result": [1]})") << QByteArray() << 1;
    // The ID comes as the text "1" and is accepted: the expected 2 requests show that the details
    // were asked for.
    QTest::newRow("details: first not a map") << QByteArray(R"({"ok": true, "result": ["1"]})")
                                              << QByteArray(R"({"ok": true, "result": [1]})") << 2;
    QTest::newRow("details: ok false") << QByteArray(R"({"ok": true, "result": [1]})")
                                       << QByteArray(R"({"ok": false, "result": [{"item": {}}]})") << 2;
}

void ItemLookupTest::searchItemInfoStopsWithoutAnId() {
    QFETCH(QByteArray, search_answer);
    QFETCH(QByteArray, details_answer);
    QFETCH(int, requests);
    PurchaseFixture fixture(*m_service);
    answer_next(*m_service, "/v1/Item/Search", parsed(search_answer));
    // Rows without a details answer leave that path to the demo service, so a search that wrongly
    // went on would be answered normally and be caught by the request count.
    if (!details_answer.isEmpty()) {
        answer_next(*m_service, "/v1/Item/GetExt", parsed(details_answer));
    }
    ScriptedPrompts prompts; // nothing is shown
    QVERIFY(!ItemLookup(fixture.context()).search_item_info(QStringLiteral("4607"), false).has_value());
    QCOMPARE(int(m_service->journal().size()), requests);
}

void ItemLookupTest::searchItemInfoPassesFailuresOn() {
    PurchaseFixture fixture(*m_service);
    ScriptedPrompts prompts;
    for (const char* path : {"/v1/Item/Search", "/v1/Item/GetExt"}) {
        // In the second pass the ID search has to succeed, so that the failure falls on the
        // details request. By then the first pass's fault is used up.
        if (QByteArray(path).endsWith("GetExt")) {
            answer_next(*m_service, "/v1/Item/Search", ok_answer(Json::array({1})));
        }
        m_service->add_fault({{"path", path}, {"status", 400}});
        try {
            ItemLookup(fixture.context()).search_item_info(QStringLiteral("100001"), true);
            QFAIL("the failure must reach the caller");
        } catch (const ApiHttpError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("400 Client Error: Bad Request for url: ") + m_service->base_url() +
                         QString::fromLatin1(path));
        }
    }
}

// ---- Bulk fetch ----

void ItemLookupTest::fetchItemsExtSkipsFailedBatches() {
    FakeTime time;
    ApiClient api(m_service->base_url(), QVariant(), time.timing());
    // An empty list must return before any request; the journal check that follows proves it.
    QVERIFY(fetch_items_ext(api, {}).empty());
    QVERIFY(m_service->journal().empty());

    // 450 IDs: 1..200 | 201..250, 1..150 | 151..200 (the demo shop has 250 items and more)
    std::vector<qint64> ids;
    // IDs 1 to 200 occur twice on purpose. They are sent as given: dropping repeats would leave
    // 250 IDs and only two batches.
    for (int i = 0; i < 450; ++i) {
        ids.push_back(i % 250 + 1);
    }
    // "after" 1 lets the first batch through and fails the second. The third must still be sent,
    // and the failed one not repeated, which makes three requests.
    m_service->add_fault({{"path", "/v1/Item/GetExt"}, {"after", 1}, {"status", 400}});
    const std::vector<Json> entries = fetch_items_ext(api, ids);

    const Json journal = m_service->journal();
    QCOMPARE(journal.size(), size_t(3));
    QCOMPARE(journal[0]["body"]["ids"].size(), size_t(200));
    QCOMPARE(journal[1]["body"]["ids"].size(), size_t(200));
    QCOMPARE(journal[2]["body"]["ids"].size(), size_t(50));
    QCOMPARE(shown(journal[2]["body"]["ids"][0]), QStringLiteral("151"));
    QCOMPARE(journal[0]["body"].size(), size_t(1)); // ids and nothing else
    // 200 entries from the first batch plus 50 from the third. The lost batch leaves no gap, so
    // entry 200 already belongs to the third batch and has ID 151.
    QCOMPARE(entries.size(), size_t(250));
    QCOMPARE(entries[0]["item"]["id"].get<qint64>(), qint64(1));
    QCOMPARE(entries[199]["item"]["id"].get<qint64>(), qint64(200));
    QCOMPARE(entries[200]["item"]["id"].get<qint64>(), qint64(151));
}

void ItemLookupTest::fetchItemsExtReadsEveryAnswerShape() {
    FakeTime time;
    ApiClient api(m_service->base_url(), QVariant(), time.timing());
    // 401 IDs make batches of 200, 200 and 1, one for each answer queued below. The IDs themselves
    // do not matter, as the answers are scripted.
    std::vector<qint64> ids(401, 1);
    answer_next(*m_service, "/v1/Item/GetExt",
                {{"ok", false}, {"result", parsed(R"([{"id": 1}, 2, {"id": 3}])")}});
    answer_next(*m_service, "/v1/Item/GetExt",
                {{"result", nullptr}, {"items", parsed(R"([{"id": 4}, "x"])")}});
    answer_next(*m_service, "/v1/Item/GetExt", parsed(R"([{"id": 5}])"));
    const std::vector<Json> entries = fetch_items_ext(api, ids);
    // The first answer gives 1 and 3 despite "ok" being false, and the bare 2 is dropped. The
    // second has a null result, so "items" is read and gives 4. The third, a bare array, gives
    // nothing.
    QCOMPARE(entries.size(), size_t(3));
    QCOMPARE(entries[0]["id"].get<int>(), 1);
    QCOMPARE(entries[1]["id"].get<int>(), 3);
    QCOMPARE(entries[2]["id"].get<int>(), 4);
}

TALDOR_REGISTER_TEST(ItemLookupTest);
#include "item_lookup_test.moc"
