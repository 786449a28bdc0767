/*
 * Runs the upload commands of a real main window while the service, the label file or the memory
 * fails, then compares the boxes and the table with what the service holds. In the fault tests
 * open_window writes the configuration, the table is filled, a fault is added, the boxes are
 * scripted and run() starts the command; the document's operations are counted last. One service
 * lasts for the whole class, so init() resets it and cleanup() waits for late requests, which
 * could otherwise reach into the next test.
 */
#include "app/main_window.h"
#include "common/clock.h"
#include "product_table/columns.h"
#include "support/fake_time.h"
#include "support/kolvex_journal.h"
#include "support/kolvex_local.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QBrush>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

// AddressSanitizer ends the process when memory runs out instead of failing the allocation.
#if defined(__SANITIZE_ADDRESS__)
#define MEMORY_LIMITS_END_THE_PROCESS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. The call sits in an
// #if of its own because a preprocessor without __has_feature could not parse it, even behind a
// defined() test.
#define MEMORY_LIMITS_END_THE_PROCESS 1
#endif
#endif

using namespace taldor;
using taldor::testing::all_requests_answered;
using taldor::testing::FakeTime;
using taldor::testing::journal_paths;
using taldor::testing::KolvexLocal;
using taldor::testing::KolvexLocalOptions;
using taldor::testing::purchase_operations_of;
using taldor::testing::ScriptedPrompts;
using taldor::testing::TempFolder;
using Json = nlohmann::json;

// Needed for QFETCH of JSON columns. The macro specialises a Qt template, so it stands at global
// scope; the one for Command follows its namespace for the same reason.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {

// The command also decides the rows: Upload gets goods without IDs, AddToDocument gets goods that
// the shop already has.
enum class Command { Upload, AddToDocument };

// Used both to place faults and to count requests in the journal, so the two cannot drift apart.
const QString OPERATIONS_PATH = QStringLiteral("/v1/PurchaseOperation/Add");
// Looked for beside config.ini. Its presence means that the program still holds rows whose fate it
// does not know.
const QString UNSETTLED_FILE = QStringLiteral("unsettled_operations.json");
// Long enough for every request before the scripted one, also under the sanitizers; the scripted
// answers come well after it.
const QByteArray SHORT_TIMEOUT = "request_timeout = 3\n";

// Takes the fault by value and returns the copy with its path added, so a fault from a data row
// can be sent to another path unchanged.
Json fault_on(const QString& path, Json fault) {
    fault["path"] = path.toStdString();
    return fault;
}

} // namespace

Q_DECLARE_METATYPE(Command)

// "Импорт" and "Добавить в документ" when the service's answer is lost: against kolvex-local's
// demo shop with faults that do the work and then drop the connection, answer late or answer
// 500, every box answered by script. Afterwards each row is in the document once or still in
// the table, and rows the program cannot place are not sent again without asking.
class UploadFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void anAnswerLostAfterTheWorkCountsAsAdded_data();
    void anAnswerLostAfterTheWorkCountsAsAdded();
    void anAnswerLostBeforeTheWorkKeepsTheRows_data();
    void anAnswerLostBeforeTheWorkKeepsTheRows();
    void rowsThatCannotBePlacedWaitForTheUser_data();
    void rowsThatCannotBePlacedWaitForTheUser();
    void aLostDocumentAnswerReloadsTheList_data();
    void aLostDocumentAnswerReloadsTheList();
    void labelsByQuantityAreCapped();
    void aLabelFileThatCannotBeWrittenStillEndsTheUpload();
    void aFailureInsideTheLabelStepHasItsOwnBox();

private:
    std::unique_ptr<MainWindow> open_window(const QByteArray& api_extra = {}, const QByteArray& extra = {});
    static ProductTable* table(MainWindow& window) { return window.test_view().table; }
    // Rows of the demo shop's first `count` items, with their IDs, quantity 1, cost 10.
    std::vector<nlohmann::ordered_json> known_goods(int count, double cost = 10.0) const;
    // Rows of new goods without IDs: the upload imports them first.
    static std::vector<nlohmann::ordered_json> new_goods(int count, double cost = 10.0);
    std::vector<nlohmann::ordered_json> goods_for(Command command, int count, double cost = 10.0) const;
    // Runs the command; `prompts` must hold its script.
    static void run(MainWindow& window, Command command);
    Json operations_in(qint64 document_id) const;
    // Every operation of the document is of another item.
    bool each_item_once(qint64 document_id) const;
    // Waits until every request the service received has been answered (or dropped).
    void wait_until_service_idle() const;
    qint64 newest_document_id() const;

    // Started once in initTestCase and reset for each test; the folder below is replaced for each
    // test, and with it the configuration and the unsettled rows.
    std::unique_ptr<KolvexLocal> m_service;
    std::unique_ptr<TempFolder> m_folder;
    FakeTime m_time;
    // Filled once from the demo shop. The IDs are used after later resets, so a reset has to bring
    // the same items back.
    std::vector<qint64> m_item_ids;
};

void UploadFaultsTest::initTestCase() {
    KolvexLocalOptions options;
    options.demo = true;
    m_service = std::make_unique<KolvexLocal>(options);
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
    const Json state = m_service->state();
    for (const Json& item : state["items"]) {
        m_item_ids.push_back(item["id"].get<qint64>());
    }
    // known_goods() takes IDs by index without a bounds check, and the largest table here has 260
    // rows.
    QVERIFY(m_item_ids.size() >= 260);
}

// Qt Test calls this before each test function and each data row, so no row sees the documents,
// files or faked time of the one before.
void UploadFaultsTest::init() {
    m_service->reset();
    m_folder = std::make_unique<TempFolder>();
    m_time = FakeTime();
    set_fixed_now_for_tests(QDateTime(QDate(2025, 3, 12), QTime(14, 30, 5)));
}

void UploadFaultsTest::cleanup() {
    // This comes first because a delayed request may still be at work after the window gave up on
    // it. Qt Test runs cleanup() after a failed test too, so the clock is released in that case as
    // well.
    wait_until_service_idle();
    set_fixed_now_for_tests(std::nullopt);
}

// api_extra lands while the [api] section is still open, so it takes bare keys such as
// SHORT_TIMEOUT. extra comes after [defaults] and has to open its own section for other settings,
// as "[printing]" does. Calling this twice in a test rewrites config.ini but leaves the folder's
// other files, which is how a restart is played.
std::unique_ptr<MainWindow> UploadFaultsTest::open_window(const QByteArray& api_extra,
                                                          const QByteArray& extra) {
    m_folder->write(QStringLiteral("config.ini"), "[api]\nkolvex_api = " + m_service->base_url().toUtf8() +
                                                      "\n" + api_extra + "\n[defaults]\nprice_type_id = 1\n" +
                                                      extra);
    auto window = std::make_unique<MainWindow>(m_folder->file(QStringLiteral("config.ini")), m_time.timing());
    // Drops the requests made while the window was built, so that the counts in the tests cover
    // the command alone.
    m_service->clear_journal();
    return window;
}

// Starts from the same rows as new_goods() and adds the IDs, so the two commands differ in nothing
// else. count must not exceed the number of collected IDs.
std::vector<nlohmann::ordered_json> UploadFaultsTest::known_goods(int count, double cost) const {
    std::vector<nlohmann::ordered_json> rows = new_goods(count, cost);
    for (int index = 0; index < count; ++index) {
        rows[static_cast<size_t>(index)]["id"] = std::to_string(m_item_ids[static_cast<size_t>(index)]);
    }
    return rows;
}

std::vector<nlohmann::ordered_json> UploadFaultsTest::new_goods(int count, double cost) {
    std::vector<nlohmann::ordered_json> rows;
    for (int index = 0; index < count; ++index) {
        nlohmann::ordered_json row;
        row["name"] = "Поступление " + std::to_string(index);
        // Name and barcode grow with the index, up to 4620000000259 for 260 rows, so no two rows
        // describe the same goods. each_item_once() relies on this after an import.
        row["barcode"] = std::to_string(4620000000000LL + index);
        row["group"] = "Приход/Партия";
        row["quantity"] = 1.0;
        row["cost"] = cost;
        row["price"] = 150.0;
        rows.push_back(row);
    }
    return rows;
}

std::vector<nlohmann::ordered_json> UploadFaultsTest::goods_for(Command command, int count,
                                                                double cost) const {
    return command == Command::Upload ? new_goods(count, cost) : known_goods(count, cost);
}

// Calls the window's handlers directly and returns when they do, with the scripted boxes answered
// in between; the tests can therefore check the result at once.
void UploadFaultsTest::run(MainWindow& window, Command command) {
    if (command == Command::Upload) {
        window._on_upload_requested();
    } else {
        window._on_add_to_document_requested();
    }
}

Json UploadFaultsTest::operations_in(qint64 document_id) const {
    return purchase_operations_of(*m_service, document_id);
}

// The set drops repeated item IDs, so the sizes agree only when no item occurs twice: operations
// for items 5, 5 and 7 give 2 against 3. An empty document also passes, which is why the callers
// compare the number of operations as well.
bool UploadFaultsTest::each_item_once(qint64 document_id) const {
    const Json operations = operations_in(document_id);
    QSet<qint64> items;
    for (const Json& operation : operations) {
        items.insert(operation["item_id"].get<qint64>());
    }
    return static_cast<size_t>(items.size()) == operations.size();
}

void UploadFaultsTest::wait_until_service_idle() const {
    // Keeps the event loop running while it polls. The limit of 20 seconds leaves room for the
    // longest delay used here, 8 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(all_requests_answered(*m_service), 20000);
}

// Takes the highest ID instead of relying on the order of the list; without documents the result
// is 0.
qint64 UploadFaultsTest::newest_document_id() const {
    qint64 newest = 0;
    const Json state = m_service->state();
    for (const Json& document : state["purchase_docs"]) {
        newest = std::max(newest, document["id"].get<qint64>());
    }
    return newest;
}

void UploadFaultsTest::anAnswerLostAfterTheWorkCountsAsAdded_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<Json>("fault");
    QTest::addColumn<QByteArray>("api_extra");
    // run_handler makes the service do the work before the answer is spoilt. In the last case the
    // work is done at once but the answer takes 6 seconds against a time-out of 3, so the client
    // gives up halfway.
    const struct {
        const char* name;
        Json fault;
        QByteArray api_extra;
    } faults[] = {
        {"dropped after the work", {{"drop", true}, {"run_handler", true}}, {}},
        {"500 after the work", {{"status", 500}, {"run_handler", true}}, {}},
        {"answer after the time-out", {{"answer_delay_ms", 6000}}, SHORT_TIMEOUT},
    };
    for (const auto& fault : faults) {
        QTest::addRow("Импорт, %s", fault.name) << Command::Upload << fault.fault << fault.api_extra;
        QTest::addRow("Добавить в документ, %s", fault.name)
            << Command::AddToDocument << fault.fault << fault.api_extra;
    }
}

void UploadFaultsTest::anAnswerLostAfterTheWorkCountsAsAdded() {
    QFETCH(Command, command);
    QFETCH(Json, fault);
    QFETCH(QByteArray, api_extra);
    auto window = open_window(api_extra);
    // 260 rows do not fit in one batch: they go out as 249 and 11. At quantity 1 and cost 10 the
    // first batch moves the document's amount by 2490, which leaves a trace of the work even
    // though the answer is lost.
    table(*window)->replace_with_dicts(goods_for(command, 260));
    m_service->add_fault(fault_on(OPERATIONS_PATH, fault));

    ScriptedPrompts prompts;
    // The order of the script is the order of the boxes: confirmation, then labels for an import,
    // then the final report.
    prompts.expect_question(QMessageBox::Yes);
    if (command == Command::Upload) {
        prompts.expect_question(QMessageBox::No); // labels
    }
    prompts.expect_information();
    run(*window, command);
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    const qint64 document_id = window->_selected_purchase_doc_id().value_or(0);
    QCOMPARE(last_title(prompts), command == Command::Upload ? QStringLiteral("Загрузка завершена")
                                                             : QStringLiteral("Добавление в документ"));
    QCOMPARE(operations_in(document_id).size(), size_t(260));
    QVERIFY(each_item_once(document_id));
    // One request for the 249 rows and one for the 11. A third would mean that the lost batch had
    // been sent again.
    QCOMPARE(journal_paths(*m_service).count(OPERATIONS_PATH), 2);
    QCOMPARE(table(*window)->rowCount(), 1); // all rows left: an empty one remains
    QVERIFY(table(*window)->get_text(0, COL_NAME).isEmpty());
    QVERIFY(!QFile::exists(m_folder->file(UNSETTLED_FILE)));
}

// These faults lack run_handler, so the service refuses the batch without adding anything. The
// client sees the same loss as in the test above and has to reach the opposite conclusion.
void UploadFaultsTest::anAnswerLostBeforeTheWorkKeepsTheRows_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<Json>("fault");
    for (const Command command : {Command::Upload, Command::AddToDocument}) {
        const char* name = command == Command::Upload ? "Импорт" : "Добавить в документ";
        QTest::addRow("%s, dropped before the work", name) << command << Json{{"drop", true}};
        QTest::addRow("%s, 500 without the work", name) << command << Json{{"status", 500}};
    }
}

void UploadFaultsTest::anAnswerLostBeforeTheWorkKeepsTheRows() {
    QFETCH(Command, command);
    QFETCH(Json, fault);
    auto window = open_window();
    table(*window)->replace_with_dicts(goods_for(command, 260));
    m_service->add_fault(fault_on(OPERATIONS_PATH, fault));

    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes);
    if (command == Command::Upload) {
        prompts.expect_question(QMessageBox::No); // labels: the second batch was added
    }
    prompts.expect_information();
    run(*window, command);
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    // the first batch is not in the document: its rows stay, with the failure of the batch
    const qint64 document_id = window->_selected_purchase_doc_id().value_or(0);
    QCOMPARE(last_title(prompts), command == Command::Upload ? QStringLiteral("Частичная загрузка")
                                                             : QStringLiteral("Частичное добавление"));
    QVERIFY2(last_text(prompts).contains(QStringLiteral("\nChunk 1-249 failed: ")),
             qPrintable(last_text(prompts)));
    QVERIFY2(!last_text(prompts).contains(QStringLiteral("Проверьте документ")),
             qPrintable(last_text(prompts)));
    // 260 - 249 = 11: the second batch went through although the first one failed, and the table
    // keeps exactly the other 249 rows.
    QCOMPARE(operations_in(document_id).size(), size_t(11));
    QCOMPARE(table(*window)->rowCount(), 249);
    QVERIFY(!QFile::exists(m_folder->file(UNSETTLED_FILE)));

    // sending again completes the document, each row once
    prompts.expect_question(QMessageBox::Yes);
    if (command == Command::Upload) {
        prompts.expect_question(QMessageBox::No);
    }
    prompts.expect_information();
    run(*window, command);
    TALDOR_VERIFY_ALL_ANSWERED(prompts);
    // The 249 remaining rows join the 11 in the same document. Sending all rows again would give
    // 271 operations, and a new document would leave this one at 11.
    QCOMPARE(operations_in(document_id).size(), size_t(260));
    QVERIFY(each_item_once(document_id));
    QCOMPARE(table(*window)->rowCount(), 1);
}

void UploadFaultsTest::rowsThatCannotBePlacedWaitForTheUser_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<Json>("faults");
    QTest::addColumn<double>("cost");
    QTest::addColumn<QByteArray>("api_extra");
    QTest::addColumn<bool>("send_anyway"); // the answer after the restart
    // The result is 3 in each case, but for two reasons. Where the answer to the question is No,
    // the work was done after all, and sending again would make 6. Where it is Yes, nothing had
    // arrived, and the second attempt brings the 3.
    QTest::addColumn<int>("in_document");  // operations in the document at the end
    // The work is done here, but with a cost of 0 the amount is the same before and after, so it
    // cannot show whether the rows arrived.
    const Json done_then_dropped = fault_on(OPERATIONS_PATH, {{"drop", true}, {"run_handler", true}});
    for (const Command command : {Command::Upload, Command::AddToDocument}) {
        const char* name = command == Command::Upload ? "Импорт" : "Добавить в документ";
        // no cost: the document's amount does not move
        QTest::addRow("%s, zero sum, dropped after the work", name)
            << command << Json::array({done_then_dropped}) << 0.0 << QByteArray() << false << 3;
        // the service is still at work when the client gives up and looks
        QTest::addRow("%s, work later than the time-out", name)
            << command << Json::array({fault_on(OPERATIONS_PATH, {{"delay_ms", 8000}})}) << 10.0
            << SHORT_TIMEOUT << false << 3;
        // the amount cannot be read; the batch was in fact not added, and the user sends it
        QTest::addRow("%s, amount unreadable, sent anyway", name)
            << command
            << Json::array({fault_on(OPERATIONS_PATH, {{"drop", true}}),
                            fault_on(QStringLiteral("/v1/DocPurchase/Get"),
                                     {{"after", 1}, {"count", 4}, {"status", 500}})})
            << 10.0 << QByteArray() << true << 3;
    }
}

void UploadFaultsTest::rowsThatCannotBePlacedWaitForTheUser() {
    QFETCH(Command, command);
    QFETCH(Json, faults);
    QFETCH(double, cost);
    QFETCH(QByteArray, api_extra);
    QFETCH(bool, send_anyway);
    QFETCH(int, in_document);
    const QString command_title =
        command == Command::Upload ? QStringLiteral("Импорт") : QStringLiteral("Добавление в документ");
    auto window = open_window(api_extra);
    ProductTable* grid = table(*window);
    grid->replace_with_dicts(goods_for(command, 3, cost));
    // The document does not exist yet. Its ID is predicted as the next one after the highest, so
    // this has to be computed before the command runs.
    const qint64 document_id = newest_document_id() + 1;
    for (const Json& fault : faults) {
        m_service->add_fault(fault);
    }

    ScriptedPrompts prompts;
    // A warning takes the place of the final report, and an import asks nothing about labels,
    // since no row is known to be added.
    prompts.expect_question(QMessageBox::Yes).expect_warning();
    run(*window, command);
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    // the rows stay, highlighted; the message names the document and asks to check it
    QCOMPARE(window->_selected_purchase_doc_id(), std::optional<qint64>(document_id));
    QCOMPARE(last_title(prompts),
             command == Command::Upload ? QStringLiteral("Добавление операций") : command_title);
    QVERIFY2(last_text(prompts).contains(
                 QStringLiteral(
                     "могут уже быть в документе №%1. Проверьте документ №%1, прежде чем загружать их снова.")
                     .arg(document_id)),
             qPrintable(last_text(prompts)));
    QCOMPARE(grid->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        // A cell without a highlight yields a default QBrush, whose style is NoBrush; a solid
        // pattern therefore proves that a colour was set.
        const QBrush background =
            grid->model()->index(row, COL_NAME).data(Qt::BackgroundRole).value<QBrush>();
        QCOMPARE(background.style(), Qt::SolidPattern);
    }
    QVERIFY(QFile::exists(m_folder->file(UNSETTLED_FILE)));
    // Taken while the first window is alive. grid belongs to that window and must not be used
    // after the restart, so the later steps call table() again.
    const nlohmann::ordered_json rows = grid->to_json_list();
    // With an 8 second delay the operations arrive about 5 seconds after the client gave up.
    // Counting before the service is idle would find 0 and make the later comparison fail.
    wait_until_service_idle();
    const size_t arrived = operations_in(document_id).size();

    // sending them again asks first, No preselected; No sends nothing
    m_service->clear_journal();
    prompts.expect_question(QMessageBox::Yes).expect_question(QMessageBox::No);
    run(*window, command);
    TALDOR_VERIFY_ALL_ANSWERED(prompts);
    QCOMPARE(prompts.last_request().default_button, QMessageBox::No);
    QVERIFY2(last_text(prompts).contains(QStringLiteral("документ №%1").arg(document_id)),
             qPrintable(last_text(prompts)));
    QCOMPARE(last_title(prompts), command_title);
    // The whole journal is empty, so the question comes before any request, including an import or
    // the creation of a document.
    QCOMPARE(m_service->journal().size(), size_t(0));

    // after a restart too
    window.reset();
    // The new window shares nothing with the old one but the folder, so what it knows about these
    // rows can come only from the unsettled file.
    window = open_window(api_extra);
    table(*window)->replace_with_dicts(rows);
    prompts.expect_question(QMessageBox::Yes)
        .expect_question(send_anyway ? QMessageBox::Yes : QMessageBox::No);
    if (send_anyway) {
        if (command == Command::Upload) {
            prompts.expect_question(QMessageBox::No); // labels
        }
        prompts.expect_information();
        // the rows go to the document they were meant for
        window->_select_purchase_doc_by_id(QVariant(document_id));
    }
    run(*window, command);
    TALDOR_VERIFY_ALL_ANSWERED(prompts);
    if (!send_anyway) {
        QVERIFY(!journal_paths(*m_service).contains(OPERATIONS_PATH));
        QCOMPARE(operations_in(document_id).size(), arrived);
        QCOMPARE(table(*window)->rowCount(), 3);
        QVERIFY(QFile::exists(m_folder->file(UNSETTLED_FILE)));
    } else {
        // One request carries all three rows, and once they are placed the file that remembered
        // them is gone.
        QCOMPARE(journal_paths(*m_service).count(OPERATIONS_PATH), 1);
        QVERIFY(!QFile::exists(m_folder->file(UNSETTLED_FILE)));
    }
    QCOMPARE(operations_in(document_id).size(), size_t(in_document));
    QVERIFY(each_item_once(document_id));
}

// Here the lost answer belongs to the creation of the document, before any row is sent. In all
// three cases the service has created it.
void UploadFaultsTest::aLostDocumentAnswerReloadsTheList_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<Json>("fault");
    QTest::addColumn<QByteArray>("api_extra");
    QTest::newRow("Импорт, dropped after the work")
        << Command::Upload << Json{{"drop", true}, {"run_handler", true}} << QByteArray();
    QTest::newRow("Импорт, 500 after the work")
        << Command::Upload << Json{{"status", 500}, {"run_handler", true}} << QByteArray();
    QTest::newRow("Добавить в документ, answer after the time-out")
        << Command::AddToDocument << Json{{"answer_delay_ms", 6000}} << SHORT_TIMEOUT;
}

void UploadFaultsTest::aLostDocumentAnswerReloadsTheList() {
    QFETCH(Command, command);
    QFETCH(Json, fault);
    QFETCH(QByteArray, api_extra);
    auto window = open_window(api_extra);
    table(*window)->replace_with_dicts(goods_for(command, 3));
    m_service->add_fault(fault_on(QStringLiteral("/v1/DocPurchase/Add"), fault));

    ScriptedPrompts prompts;
    // The critical box ends the command: without a document ID there is nothing to add the rows
    // to.
    prompts.expect_question(QMessageBox::Yes).expect_critical();
    run(*window, command);
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    QCOMPARE(last_title(prompts), QStringLiteral("Документ"));
    QVERIFY2(last_text(prompts).startsWith(QStringLiteral("Не удалось создать документ: ")),
             qPrintable(last_text(prompts)));
    QVERIFY2(
        last_text(prompts).contains(QStringLiteral("пустой документ поступления мог быть всё же создан")),
        qPrintable(last_text(prompts)));
    // the list was read again after the loss and shows the empty document; nothing else was sent
    const QStringList paths = journal_paths(*m_service);
    QCOMPARE(paths.count(QStringLiteral("/v1/DocPurchase/Add")), 1);
    // The last read of the list is compared with the creation, so an earlier read does not count
    // as the reload.
    QVERIFY(paths.lastIndexOf(QStringLiteral("/v1/DocPurchase/Get")) >
            paths.indexOf(QStringLiteral("/v1/DocPurchase/Add")));
    QVERIFY(!paths.contains(QStringLiteral("/v1/Item/Import")));
    QVERIFY(!paths.contains(OPERATIONS_PATH));
    // findData gives -1 when nothing matches. Requiring more than 0 also rules out the first
    // entry, so the document has to stand below it.
    QVERIFY(window->test_view().purchase_combo->findData(QVariant(newest_document_id())) > 0);
    // The document is shown but not chosen: the program does not assume that the new entry is its
    // own.
    QCOMPARE(window->_selected_purchase_doc_id(), std::optional<qint64>());
    QCOMPARE(table(*window)->rowCount(), 3);
}

void UploadFaultsTest::labelsByQuantityAreCapped() {
    // With by_qty configured the window does not ask how to count the labels, so the script holds
    // no box for it.
    auto window = open_window({}, "[printing]\nlabel_count_mode = by_qty\n");
    std::vector<nlohmann::ordered_json> rows = known_goods(2);
    // More than a 32-bit int can hold (2147483647), so a conversion made before the cap would
    // overflow.
    rows[0]["quantity"] = 3000000000.0; // as a JSON table holds it
    rows[1]["quantity"] = 2.0;
    table(*window)->replace_with_dicts(rows);
    QCOMPARE(table(*window)->get_number(0, COL_QTY), 3e9);

    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes)
        .expect_question(QMessageBox::Yes) // labels
        .expect_information()              // label file written
        .expect_information();             // done
    window->_on_upload_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    // The third box, after the two questions: the cap is announced together with the label file.
    const QString label_message = prompts.recorded()[2].text;
    QVERIFY2(label_message.contains(QStringLiteral("не более 10000 этикеток на позицию")),
             qPrintable(label_message));
    QCOMPARE(last_title(prompts), QStringLiteral("Загрузка завершена"));
    const QList<QByteArray> lines = m_folder->read(QStringLiteral("label.dat")).split('\n');
    QCOMPARE(lines.size(), 1 + 10000 + 2 + 1); // header, capped row, 2 labels, nothing after the end
    QVERIFY(lines[1] == lines[10000] && lines[10000] != lines[10001]);
    const qint64 document_id = window->_selected_purchase_doc_id().value_or(0);
    // The cap applies to labels alone; the service still receives the full quantity.
    QCOMPARE(operations_in(document_id)[0]["quantity"].get<double>(), 3e9);
    QCOMPARE(table(*window)->rowCount(), 1);
}

void UploadFaultsTest::aLabelFileThatCannotBeWrittenStillEndsTheUpload() {
    auto window = open_window({}, "[printing]\nlabel_count_mode = by_qty\n");
    table(*window)->replace_with_dicts(known_goods(2));
    // a folder where the label file belongs: the file cannot be opened for writing
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("label.dat")));

    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes)
        .expect_question(QMessageBox::Yes) // labels
        .expect_critical()
        .expect_information();
    window->_on_upload_requested();
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    // The label error takes the place of the message about the written file. The operations are
    // already in the document by then, so the upload still reports success and clears its rows.
    QCOMPARE(prompts.recorded()[2].title, QStringLiteral("Этикетки"));
    QVERIFY2(prompts.recorded()[2].text.startsWith(QStringLiteral("Ошибка записи файла этикеток: ")),
             qPrintable(prompts.recorded()[2].text));
    QCOMPARE(last_title(prompts), QStringLiteral("Загрузка завершена"));
    const qint64 document_id = newest_document_id();
    QCOMPARE(window->_selected_purchase_doc_id(), std::optional<qint64>(document_id));
    QCOMPARE(operations_in(document_id).size(), size_t(2));
    QCOMPARE(table(*window)->rowCount(), 1);
}

namespace {

#ifdef Q_OS_LINUX
// The process's mapped memory in bytes, from /proc/self/status.
rlim_t mapped_memory() {
    // The total mapped size is read because RLIMIT_AS limits address space, not the memory in use.
    // The result is 0 when the file cannot be opened or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:")) {
            // The seven characters of "VmSize:" are cut off and the first word of the rest is the
            // size in kB: "123456 kB" gives 123456 * 1024 = 126418944 bytes.
            return static_cast<rlim_t>(line.mid(7).trimmed().split(' ').first().toULongLong()) * 1024;
        }
    }
    return 0;
}

// Answers from a script, and starves the process of memory from the label count's question
// until the next box: the label lines then cannot be built.
class MemoryStarvedLabels final : public PromptResponder {
public:
    // Puts itself in front of the script's responder and keeps the previous one for the
    // destructor. The script is held by reference and has to outlive this object. The limit in
    // force now is what restore() returns to.
    explicit MemoryStarvedLabels(ScriptedPrompts& script)
        : m_script(script), m_previous(install_prompt_responder(this)) {
        getrlimit(RLIMIT_AS, &m_before);
    }
    ~MemoryStarvedLabels() override {
        // The limit is lifted before anything else, and this also happens when a failed check
        // leaves the test early.
        restore();
        install_prompt_responder(m_previous);
    }
    // A copy would put the limit and the responder back a second time, at a moment of its own.
    MemoryStarvedLabels(const MemoryStarvedLabels&) = delete;
    MemoryStarvedLabels& operator=(const MemoryStarvedLabels&) = delete;

    PromptAnswer respond(const PromptRequest& request) override {
        // Lifted before the script answers, so that the box which reports the failure can be built
        // and recorded with normal memory.
        restore();
        const PromptAnswer answer = m_script.respond(request);
        if (request.title == QStringLiteral("Количество этикеток")) {
            rlimit starved = m_before;
            // Only the soft limit is lowered; the hard limit stays, so the process may raise it
            // again without privileges. The new limit is what is mapped now plus 32 MiB, which
            // lets small allocations succeed while the long label list fails.
            starved.rlim_cur = mapped_memory() + 32 * 1024 * 1024;
            // Stays true after the limit is lifted, so the test can tell that the starvation
            // really took hold.
            m_starved = setrlimit(RLIMIT_AS, &starved) == 0;
        }
        return answer;
    }
    bool starved() const { return m_starved; }

private:
    // Can be called at any time: without starvation it sets the limit that is already in force.
    void restore() { setrlimit(RLIMIT_AS, &m_before); }

    ScriptedPrompts& m_script;
    PromptResponder* m_previous;
    rlimit m_before{};
    bool m_starved = false;
};
#endif

} // namespace

void UploadFaultsTest::aFailureInsideTheLabelStepHasItsOwnBox() {
#if defined(MEMORY_LIMITS_END_THE_PROCESS)
    QSKIP("AddressSanitizer ends the process when memory runs out instead of failing the allocation");
#elif defined(Q_OS_LINUX)
    // No label_count_mode is configured, so the window asks how to count the labels. That question
    // is the signal on which MemoryStarvedLabels lowers the limit.
    auto window = open_window();
    std::vector<nlohmann::ordered_json> rows = known_goods(200);
    for (nlohmann::ordered_json& row : rows) {
        // 10000 is also the cap per item, so no label is cut and the list reaches its full 200 *
        // 10000 lines.
        row["quantity"] = 10000.0; // 2,000,000 label lines: more than 32 MiB of list alone
    }
    table(*window)->replace_with_dicts(rows);

    ScriptedPrompts prompts;
    prompts.expect_question(QMessageBox::Yes)
        .expect_question(QMessageBox::Yes) // labels
        .expect_custom_box(0)              // by the table's quantities
        .expect_critical()
        .expect_information();
    {
        // The inner block ends the starvation before the checks that follow, which need memory of
        // their own.
        MemoryStarvedLabels starving(prompts);
        window->_on_upload_requested();
        QVERIFY(starving.starved());
    }
    TALDOR_VERIFY_ALL_ANSWERED(prompts);

    QCOMPARE(prompts.recorded()[3].title, QStringLiteral("Печать"));
    QVERIFY2(prompts.recorded()[3].text.startsWith(QStringLiteral("Не удалось подготовить этикетки: ")),
             qPrintable(prompts.recorded()[3].text));
    // The failure came while the lines were being prepared, so not even an empty label file may be
    // left behind.
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("label.dat"))));
    // the report, the removal of the uploaded rows and the reload still came
    QCOMPARE(last_title(prompts), QStringLiteral("Загрузка завершена"));
    const qint64 document_id = newest_document_id();
    QCOMPARE(window->_selected_purchase_doc_id(), std::optional<qint64>(document_id));
    QCOMPARE(operations_in(document_id).size(), size_t(200));
    QCOMPARE(table(*window)->rowCount(), 1);
#else
    QSKIP("memory limits are a Linux feature here");
#endif
}

TALDOR_REGISTER_TEST(UploadFaultsTest);
#include "upload_faults_test.moc"
