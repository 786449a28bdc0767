/*
 * Runs the main window's upload, add-to-document and barcode actions from start to finish, then
 * checks the boxes shown, the service's state and request journal, and the files and rows left
 * behind. A test opens a window, fills the grid, queues the answers in the order the boxes will
 * come, and calls the window's slot, which returns when the action is over. The service is shared
 * by the whole class, so init resets it and replaces the folder and clock before each test. Many
 * expected numbers rest on batches of at most 249 rows.
 */
#include "app/main_window.h"
#include "common/clock.h"
#include "exchange/table_file.h"
#include "product_table/columns.h"
#include "support/fake_time.h"
#include "support/kolvex_journal.h"
#include "support/kolvex_local.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QDir>
#include <QSet>
#include <QTest>
#include <memory>

using namespace taldor;
using taldor::testing::FakeTime;
using taldor::testing::journal_paths;
using taldor::testing::KolvexLocal;
using taldor::testing::KolvexLocalOptions;
using taldor::testing::ScriptedPrompts;
using taldor::testing::shown;
using taldor::testing::TempFolder;
using Json = nlohmann::json;

namespace {

// Rows of new goods: name, barcode, group, quantity, cost and price, no ID.
std::vector<nlohmann::ordered_json> new_goods(int count, int first = 0, double quantity = 1.0) {
    // Name, barcode, cost and price all follow from the index, so a row can be recognised after a
    // round trip: index 0 is "Товар 0" with barcode 4610000000000, cost 100 and price 150. Calls
    // with ranges of `first` that do not overlap give goods with different barcodes; equal ranges
    // repeat the same goods.
    std::vector<nlohmann::ordered_json> rows;
    for (int index = first; index < first + count; ++index) {
        nlohmann::ordered_json row;
        row["name"] = "Товар " + std::to_string(index);
        // The LL suffix keeps the sum in 64 bits. The base already has 13 digits, far more than a
        // 32-bit int holds, and small indexes leave the length unchanged.
        row["barcode"] = std::to_string(4610000000000LL + index);
        row["group"] = "Приход/Партия";
        row["quantity"] = quantity;
        row["cost"] = 100.0 + index;
        row["price"] = 150.0 + index;
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// The upload, "Добавить в документ" and "Заполнить штрихкоды" on the main window against
// kolvex-local's demo shop, every box answered by script and every wait on a fake clock.
class UploadTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these three by name: initTestCase runs once before the tests, init and cleanup
    // around each one. Under another name a slot would run as a test of its own.
    void initTestCase();
    void init();
    void cleanup();

    void uploadOf600NewRowsImportsAddsLabelsAndEmptiesTheTable();
    void aSecondUploadGoesToTheSameDocument();
    void aFailedImportBatchKeepsEarlierIdsAndSendsNoOperations();
    void aRejectedOperationsBatchRemovesOnlyTheAcceptedRows();
    void anOperationsBatchWithoutAnswerIsNotSentAgain();
    void failedValidationKeepsTheBackupAndSendsNothing();
    void cancellingTheLabelCountWritesNoFileButFinishesTheUpload();
    void fixedLabelCountFromTheSettingsDoesNotAsk();
    void addToDocumentAddsRowsWithIdsAndRemovesThem();
    void generatedBarcodesFillTheEmptyCells();
    void barcodeStepsFailingTwiceAreReported();

private:
    std::unique_ptr<MainWindow> open_window(const QByteArray& extra = {});
    // The grid comes from the window, so the pointer is good only while that window lives.
    ProductTable* table(MainWindow& window) { return window.test_view().table; }
    // The purchase documents of the service's state.
    Json purchase_docs() const { return m_service->state()["purchase_docs"]; }
    Json document(qint64 id) const;
    QStringList backups() const;

    std::unique_ptr<KolvexLocal> m_service;
    std::unique_ptr<TempFolder> m_folder;
    // A member rather than a local, so the clock outlives the windows, which take their timing
    // from it and end with their test.
    FakeTime m_time;
};

// The service starts once for the class, with the demo data that the ids in the tests refer to. If
// it does not run, the failed check here makes Qt Test skip the tests instead of letting each one
// fail on its own requests.
void UploadTest::initTestCase() {
    KolvexLocalOptions options;
    options.demo = true;
    m_service = std::make_unique<KolvexLocal>(options);
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
}

// Brings back the same starting point whatever the previous test left in the service, faults and
// documents included. The fixed time, 12 March 2025 14:30:05, shows up in expected results: "0312"
// in the group paths and "20250312_143005" in the backup's name.
void UploadTest::init() {
    m_service->reset();
    m_folder = std::make_unique<TempFolder>();
    m_time = FakeTime();
    set_fixed_now_for_tests(QDateTime(QDate(2025, 3, 12), QTime(14, 30, 5)));
}

// Qt Test calls this after a failed test too, so the fixed time does not outlast the test that
// used it.
void UploadTest::cleanup() {
    set_fixed_now_for_tests(std::nullopt);
}

// Writes the configuration first, because the window reads it while it is being built. `extra`
// lands after the [defaults] section, so it has to open with a section header of its own; bare
// keys would become part of [defaults].
std::unique_ptr<MainWindow> UploadTest::open_window(const QByteArray& extra) {
    m_folder->write(QStringLiteral("config.ini"), "[api]\nkolvex_api = " + m_service->base_url().toUtf8() +
                                                      "\n\n[defaults]\nprice_type_id = 1\n" + extra);
    auto window = std::make_unique<MainWindow>(m_folder->file(QStringLiteral("config.ini")), m_time.timing());
    // Drops the requests made while the window opened. Tests that count requests, or expect the
    // first one to create the document, see only what the action itself sent.
    m_service->clear_journal();
    return window;
}

// Searches a fresh copy of the state, so the result shows the document as it is at the time of the
// call and does not change with later uploads. An unknown id gives a null value.
Json UploadTest::document(qint64 id) const {
    for (const Json& entry : purchase_docs()) {
        if (entry["id"] == id) {
            return entry;
        }
    }
    return {};
}

// Sorted by name. A folder that was never created gives an empty list, so "no backup" reads as
// size 0.
QStringList UploadTest::backups() const {
    return QDir(m_folder->file(QStringLiteral("backups"))).entryList(QDir::Files, QDir::Name);
}

// The full path with nothing going wrong. The rows carry no ids, so the upload has to create a
// document, import the goods to get ids, add the operations, and only then offer labels and clear
// the table. With a quantity of 1 per row, the by_qty mode gives one label per row.
void UploadTest::uploadOf600NewRowsImportsAddsLabelsAndEmptiesTheTable() {
    auto window = open_window("[printing]\nlabel_count_mode = by_qty\n");
    table(*window)->replace_with_dicts(new_goods(600));
    const size_t docs_before = purchase_docs().size();

    ScriptedPrompts prompts;
    prompts
        .expect_question(QMessageBox::Yes) // upload?
        .expect_question(QMessageBox::Yes) // labels?
        .expect_information()              // label file written
        .expect_information();             // done
    window->_on_upload_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Загрузка завершена"));

    // one new document holding the 600 operations, the items created by three imports
    const Json docs = purchase_docs();
    QCOMPARE(docs.size(), docs_before + 1);
    // Relies on the service appending new documents to the end of its list.
    const Json created = docs.back();
    QCOMPARE(created["operations"].size(), size_t(600));
    QCOMPARE(last_text(prompts), QStringLiteral("Документ №%1 обновлён. Удалено 600 обработанных строк.")
                                     .arg(created["id"].get<qint64>()));
    // A set drops repeats, so 600 ids in it mean that each row got an item of its own and no batch
    // reused the ids of another.
    QSet<qint64> item_ids;
    for (const Json& operation : created["operations"]) {
        item_ids.insert(operation["item_id"].get<qint64>());
    }
    QCOMPARE(item_ids.size(), 600);

    const Json journal = m_service->journal();
    const QStringList paths = journal_paths(journal);
    QCOMPARE(paths.count(QStringLiteral("/v1/DocPurchase/Add")), 1);
    // 600 rows split as 249 + 249 + 102, which makes three requests for the imports and three for
    // the operations.
    QCOMPARE(paths.count(QStringLiteral("/v1/Item/Import")), 3);
    QCOMPARE(paths.count(QStringLiteral("/v1/PurchaseOperation/Add")), 3);
    // Index 0 means the document is created before the first import. It holds only because
    // open_window cleared the journal.
    QCOMPARE(paths.indexOf(QStringLiteral("/v1/DocPurchase/Add")), 0);
    // bodies in the order the service expects them
    const Json imports = m_service->journal(QStringLiteral("/v1/Item/Import"));
    // Compared as raw text, since the parsed Json sorts its keys and could not show the order in
    // which they were sent.
    const QString first_import = shown(imports[0]["body_text"]);
    QVERIFY2(
        first_import.startsWith(QStringLiteral(
            R"({"comparation_value":"Barcode","group_separator":"/","barcode_separator":",",)"
            R"("group_id":1,"unit_id":1,"vat_value_id":2,"data":[{"name":"Товар 0","articul":"",)"
            R"("barcodes":"4610000000000","color_name":"","size_name":"","group_path":"Приход/Партия/0312-1",)"
            R"("unit_name":)")),
        qPrintable(first_import));
    QCOMPARE(imports[0]["body"]["data"].size(), size_t(249));
    QCOMPARE(imports[2]["body"]["data"].size(), size_t(102));
    // The upload adds a last part to the row's group: month and day, then the number of the import
    // batch. The first batch has "0312-1", so the second must have "0312-2".
    QCOMPARE(shown(imports[1]["body"]["data"][0]["group_path"]), QStringLiteral("Приход/Партия/0312-2"));
    const Json operations = m_service->journal(QStringLiteral("/v1/PurchaseOperation/Add"));
    QCOMPARE(operations[2]["body"].size(), size_t(102));
    const QString first_operation = shown(operations[0]["body_text"]);
    QVERIFY2(first_operation.startsWith(
                 QStringLiteral(R"([{"document_id":%1,"item_id":)").arg(created["id"].get<qint64>())),
             qPrintable(first_operation));
    // Whole numbers must keep their ".0" in the body; parsing the text would hide whether they
    // were sent as 1 or 1.0.
    QVERIFY2(first_operation.contains(QStringLiteral(R"(,"quantity":1.0,"cost":100.0,"price":150.0},)")),
             qPrintable(first_operation));
    const QString document_body =
        shown(m_service->journal(QStringLiteral("/v1/DocPurchase/Add"))[0]["body_text"]);
    QVERIFY2(document_body.startsWith(QStringLiteral(R"({"date":)")), qPrintable(document_body));
    QVERIFY2(document_body.contains(
                 QStringLiteral(R"(,"partner_id":1,"stock_id":1,"currency_id":1,"price_type_id":1,)"
                                R"("vat_calculation_type":1,"attached_user_id":1})")),
             qPrintable(document_body));

    // the table is empty; the backup holds it as it was and reads back
    QCOMPARE(table(*window)->rowCount(), 1);
    QVERIFY(table(*window)->get_text(0, COL_NAME).isEmpty());
    const QStringList files = backups();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0], QStringLiteral("before_upload_20250312_143005.json"));
    const auto restored = read_table_file(m_folder->file(QStringLiteral("backups/") + files[0]));
    QCOMPARE(restored.size(), size_t(600));
    QVERIFY(restored[599]["name"] == "Товар 599");

    // one price tag per unit, codes fetched from the service
    const QByteArray labels = m_folder->read(QStringLiteral("label.dat"));
    const QList<QByteArray> lines = labels.split('\n');
    QCOMPARE(lines.size(), 602); // header, 600 labels, nothing after the last line end
    QCOMPARE(lines[0], QByteArray("name,price,articul,code,barcode,size,color,old_price"));
    // The line is checked from both ends because the code in the middle is chosen by the service.
    // The start holds name, price and an empty articul; the end holds the barcode followed by
    // empty size, color and old_price.
    QVERIFY2(lines[1].startsWith("Товар 0,150,,"), lines[1].constData());
    QVERIFY2(lines[1].endsWith(",4610000000000,,,"), lines[1].constData());
    QVERIFY(!lines[1].split(',')[3].isEmpty()); // the code the service gave the new item
}

// The first upload leaves its new document selected, and the second must use that selection
// instead of creating another: 3 operations plus 2 make 5 in one document.
void UploadTest::aSecondUploadGoesToTheSameDocument() {
    auto window = open_window("[printing]\nlabel_count_mode = by_qty\n");
    table(*window)->replace_with_dicts(new_goods(3));
    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes).expect_question(QMessageBox::No).expect_information();
    window->_on_upload_requested();
    const std::optional<qint64> document_id = window->_selected_purchase_doc_id();
    QVERIFY(document_id.has_value());

    // Starting at 100 gives barcodes that the first upload did not use, so these rows are new
    // goods and not a repeat of the first three.
    table(*window)->replace_with_dicts(new_goods(2, 100));
    // Without this the first upload's DocPurchase/Add would still be in the journal and the check
    // below would fail.
    m_service->clear_journal();
    prompts.expect_question(QMessageBox::Yes).expect_question(QMessageBox::No).expect_information();
    window->_on_upload_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    QVERIFY(!journal_paths(m_service->journal()).contains(QStringLiteral("/v1/DocPurchase/Add")));
    QCOMPARE(document(*document_id)["operations"].size(), size_t(5));
    QCOMPARE(window->_selected_purchase_doc_id(), document_id);
}

void UploadTest::aFailedImportBatchKeepsEarlierIdsAndSendsNoOperations() {
    auto window = open_window();
    table(*window)->replace_with_dicts(new_goods(600));
    // "after" 1 lets the first import through and fails the second with status 500. Rows 0 to 248
    // have their ids by then, while row 249 is the first without one.
    m_service->add_fault({{"path", "/v1/Item/Import"}, {"after", 1}, {"status", 500}});

    ScriptedPrompts prompts;
    // Just two boxes: the upload stops at the warning, so the question about labels must not come.
    prompts.expect_question(QMessageBox::Yes).expect_warning();
    window->_on_upload_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Import"));
    QVERIFY2(last_text(prompts).contains(QStringLiteral("500")), qPrintable(last_text(prompts)));
    const QStringList paths = journal_paths(m_service->journal());
    // The failed import is neither repeated nor followed by the third batch, so the journal holds
    // two requests instead of three.
    QCOMPARE(paths.count(QStringLiteral("/v1/Item/Import")), 2);
    QVERIFY(!paths.contains(QStringLiteral("/v1/PurchaseOperation/Add")));
    ProductTable* grid = table(*window);
    QCOMPARE(grid->rowCount(), 600);
    QVERIFY(!grid->get_text(0, COL_ID).isEmpty());
    QVERIFY(!grid->get_text(248, COL_ID).isEmpty());
    QVERIFY(grid->get_text(249, COL_ID).isEmpty());
    // the new document stays, empty, and is selected
    const std::optional<qint64> document_id = window->_selected_purchase_doc_id();
    QVERIFY(document_id.has_value());
    QCOMPARE(document(*document_id)["operations"].size(), size_t(0));
}

void UploadTest::aRejectedOperationsBatchRemovesOnlyTheAcceptedRows() {
    auto window = open_window();
    table(*window)->replace_with_dicts(new_goods(300));
    // The second batch of operations is answered with "ok": false and an error text. The fault has
    // no "count" and is used up by one request, which is why the repeated upload further down
    // succeeds.
    m_service->add_fault({{"path", "/v1/PurchaseOperation/Add"},
                          {"after", 1},
                          {"body", {{"ok", false}, {"error", "склад закрыт"}}}});

    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes).expect_question(QMessageBox::No).expect_information();
    window->_on_upload_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);
    const qint64 document_id = window->_selected_purchase_doc_id().value_or(0);
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Частичная загрузка"));
    // 300 rows split into 249 and 51. The range in the message counts rows from 1, so the rejected
    // batch, indexes 249 to 299, is named 250-300.
    QCOMPARE(
        last_text(prompts),
        QStringLiteral("Документ №%1 обновлён. Добавлено 249 операций. Удалено 249 строк; строки с ошибками "
                       "остались в таблице.\nChunk 250-300: Unexpected response while adding operations. "
                       "Server: склад закрыт")
            .arg(document_id));
    ProductTable* grid = table(*window);
    QCOMPARE(grid->rowCount(), 51);
    QCOMPARE(grid->get_text(0, COL_NAME), QStringLiteral("Товар 249"));

    // uploading again sends only the rows that failed
    m_service->clear_journal();
    prompts.expect_question(QMessageBox::Yes).expect_question(QMessageBox::No).expect_information();
    window->_on_upload_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Загрузка завершена"));
    // The rows left in the table got their ids during the first upload, so the repeat goes
    // straight to the operations.
    QVERIFY(!journal_paths(m_service->journal()).contains(QStringLiteral("/v1/Item/Import")));
    const Json operations = document(document_id)["operations"];
    QCOMPARE(operations.size(), size_t(300));
    QSet<qint64> items;
    for (const Json& operation : operations) {
        items.insert(operation["item_id"].get<qint64>());
    }
    QCOMPARE(items.size(), 300);
}

void UploadTest::anOperationsBatchWithoutAnswerIsNotSentAgain() {
    auto window = open_window();
    table(*window)->replace_with_dicts(new_goods(300));
    // the service adds the first batch, then the connection breaks before the answer
    m_service->add_fault({{"path", "/v1/PurchaseOperation/Add"}, {"drop", true}, {"run_handler", true}});

    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes).expect_question(QMessageBox::No).expect_information();
    window->_on_upload_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    // One request for each batch, 249 and 51 rows; a repeat of the first would be a third.
    QCOMPARE(m_service->journal(QStringLiteral("/v1/PurchaseOperation/Add")).size(), size_t(2));
    // the document's amount shows the batch arrived: the upload is complete
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Загрузка завершена"));
    const qint64 document_id = window->_selected_purchase_doc_id().value_or(0);
    const Json operations = document(document_id)["operations"];
    QCOMPARE(operations.size(), size_t(300)); // each row once
    QSet<qint64> items;
    for (const Json& operation : operations) {
        items.insert(operation["item_id"].get<qint64>());
    }
    QCOMPARE(items.size(), 300);
    QCOMPARE(table(*window)->rowCount(), 1); // every row left the table
}

void UploadTest::failedValidationKeepsTheBackupAndSendsNothing() {
    auto window = open_window();
    std::vector<nlohmann::ordered_json> rows = new_goods(3);
    // Row index 1 loses its barcode and index 2 gets a negative quantity. The message counts from
    // 1 and so names rows 2 and 3.
    rows[1]["barcode"] = "";
    rows[2]["quantity"] = -1.0;
    table(*window)->replace_with_dicts(rows);

    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes).expect_warning();
    window->_on_upload_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Missing Required Fields"));
    QCOMPARE(last_text(prompts), QStringLiteral("Rows without barcode: 2.\nPlease fix highlighted cells.\n"
                                                "Rows with negative numeric values (qty/cost/price): 3."));
    // An empty journal means that the document was not created either: validation comes before the
    // first request. The backup comes earlier still, so one file exists although the upload was
    // refused.
    QCOMPARE(m_service->journal().size(), size_t(0));
    QCOMPARE(backups().size(), 1);
    QCOMPARE(table(*window)->rowCount(), 3);
}

void UploadTest::cancellingTheLabelCountWritesNoFileButFinishesTheUpload() {
    // No label_count_mode is set here, so the window asks how many labels to make. Button 1 leads
    // to a number input, and the empty answer cancels it.
    auto window = open_window();
    table(*window)->replace_with_dicts(new_goods(2));

    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes)
        .expect_question(QMessageBox::Yes)
        .expect_custom_box(1)                              // "Указать N"
        .expect_number(PromptKind::InputInt, std::nullopt) // cancelled
        .expect_information();
    window->_on_upload_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    // Index 2 is the third box, after the two questions.
    QCOMPARE(prompts.recorded()[2].title, QStringLiteral("Количество этикеток"));
    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Загрузка завершена"));
    // A cancelled count ends only the labels. There is no file and no box about one, while the
    // rows still leave the table as uploaded.
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("label.dat"))));
    QCOMPARE(table(*window)->rowCount(), 1);
}

void UploadTest::fixedLabelCountFromTheSettingsDoesNotAsk() {
    // The capital letter and the trailing blank are deliberate: the mode must be recognised in
    // spite of both. A quantity of 5 sets the two modes apart, since counting by quantity would
    // give 10 labels and the fixed count gives 4.
    auto window = open_window("[printing]\nlabel_count_mode = Fixed \nlabel_count_n = 2\n");
    table(*window)->replace_with_dicts(new_goods(2, 0, 5.0));

    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes)
        .expect_question(QMessageBox::Yes)
        .expect_information() // label file
        .expect_information();
    window->_on_upload_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    const QList<QByteArray> lines = m_folder->read(QStringLiteral("label.dat")).split('\n');
    QCOMPARE(lines.size(), 6); // header, 2 rows × 2, end
    // Copies of one row stand next to each other, before the labels of the next row.
    QVERIFY(lines[1] == lines[2] && lines[3] == lines[4] && lines[1] != lines[3]);
}

void UploadTest::addToDocumentAddsRowsWithIdsAndRemovesThem() {
    auto window = open_window();
    std::vector<nlohmann::ordered_json> rows = new_goods(3);
    // The ids are text as a table cell may hold it, and "2.0" has to be read as item 2. The row
    // without an id cannot become an operation, as this action imports nothing.
    rows[0]["id"] = "1";
    rows[1]["id"] = "2.0";
    rows[2]["id"] = ""; // stays
    table(*window)->replace_with_dicts(rows);

    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes).expect_information();
    window->_on_add_to_document_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    const std::optional<qint64> document_id = window->_selected_purchase_doc_id();
    QVERIFY(document_id.has_value());
    QCOMPARE(
        last_text(prompts),
        QStringLiteral("Документ №%1 обновлён. Добавлено 2 операций. Удалено 2 строк.").arg(*document_id));
    const Json operations = document(*document_id)["operations"];
    QCOMPARE(operations.size(), size_t(2));
    QCOMPARE(operations[1]["item_id"].get<qint64>(), qint64(2));
    QCOMPARE(table(*window)->rowCount(), 1);
    // The name shows that the one row left is the row without an id and not the blank row of an
    // emptied table.
    QCOMPARE(table(*window)->get_text(0, COL_NAME), QStringLiteral("Товар 2"));
    QVERIFY(!journal_paths(m_service->journal()).contains(QStringLiteral("/v1/Item/Import")));
}

void UploadTest::generatedBarcodesFillTheEmptyCells() {
    auto window = open_window();
    std::vector<nlohmann::ordered_json> rows = new_goods(4);
    rows[0]["barcode"] = "";
    // A cell with just a blank counts as empty and gets a barcode too.
    rows[2]["barcode"] = " ";
    rows[3]["barcode"] = "";
    table(*window)->replace_with_dicts(rows);
    // The fault hits single steps inside a batch request. The first step passes, the second fails
    // once, and the third passes.
    m_service->add_fault({{"path", "/v1/Barcode/GenerateEan13"}, {"after", 1}, {"status", 500}});

    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes);
    window->_on_generate_barcodes_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    ProductTable* grid = table(*window);
    for (int row : {0, 2, 3}) {
        QCOMPARE(grid->get_text(row, COL_BARCODE).size(), 13);
    }
    QCOMPARE(grid->get_text(1, COL_BARCODE), QStringLiteral("4610000000001"));
    const Json batches = m_service->journal(QStringLiteral("/v1/batch"));
    QCOMPARE(batches.size(), size_t(2)); // the failed step once more
    QCOMPARE(batches[1]["body"]["requests"].size(), size_t(1));
    // Step keys carry the table's row index. Rows 0, 2 and 3 were asked for, so the failed second
    // step is "r2", and the repeat must hold that step alone.
    QCOMPARE(shown(batches[1]["body"]["requests"][0]["key"]), QStringLiteral("r2"));
    QCOMPARE(backups().size(), 1);
    QVERIFY(backups()[0].startsWith(QStringLiteral("before_generate_barcodes_")));
}

void UploadTest::barcodeStepsFailingTwiceAreReported() {
    auto window = open_window();
    std::vector<nlohmann::ordered_json> rows = new_goods(2);
    rows[1]["barcode"] = "";
    table(*window)->replace_with_dicts(rows);
    // With "count" 2 the fault also hits the repeat, so the row is given up after two tries. It is
    // named as row 2, counted from 1, and its cell stays empty.
    m_service->add_fault({{"path", "/v1/Barcode/GenerateEan13"}, {"count", 2}, {"status", 500}});

    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes).expect_warning();
    window->_on_generate_barcodes_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    QCOMPARE(prompts.recorded().last().title, QStringLiteral("Generate Barcodes"));
    QCOMPARE(last_text(prompts), QStringLiteral("Row 2: Failed after retry"));
    QVERIFY(table(*window)->get_text(1, COL_BARCODE).isEmpty());
}

TALDOR_REGISTER_TEST(UploadTest);
#include "upload_test.moc"
