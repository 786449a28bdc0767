/*
 * Runs one table-changing command of the main window per data row and compares autosave.json with
 * the grid while the command's last box is open. Each row fills the grid, saves it once, scripts
 * the answers to the boxes and then starts the command. The comparison is attached to the last
 * expected box; the JSON import shows none, so there it runs directly after the command. A final
 * look at the file's bytes proves that the command rewrote it.
 */
#include "app/main_window.h"
#include "common/clock.h"
#include "exchange/excel_mapping_dialog.h"
#include "exchange/excel_test_support.h"
#include "exchange/table_autosave.h"
#include "exchange/table_file.h"
#include "product_table/columns.h"
#include "support/fake_time.h"
#include "support/kolvex_local.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QTest>
#include <memory>

using namespace taldor;
using taldor::testing::excel_fixture;
using taldor::testing::FakeTime;
using taldor::testing::KolvexLocal;
using taldor::testing::KolvexLocalOptions;
using taldor::testing::ScriptedPrompts;
using taldor::testing::TempFolder;
using OrderedJson = nlohmann::ordered_json;
using Rows = std::vector<OrderedJson>;

namespace {

// Each row gets its own name, barcode, cost and price, so a missing or swapped row shows up in the
// comparison. Index 2 gives "Товар 2", barcode 4610000000002, cost 102 and price 152. The barcode
// base needs the LL suffix, as it does not fit 32 bits.
Rows numbered_goods(int count) {
    Rows rows;
    for (int index = 0; index < count; ++index) {
        OrderedJson row;
        row["name"] = "Товар " + std::to_string(index);
        row["barcode"] = std::to_string(4610000000000LL + index);
        row["group"] = "Приход/Партия";
        row["quantity"] = 1.0;
        row["cost"] = 100.0 + index;
        row["price"] = 150.0 + index;
        rows.push_back(row);
    }
    return rows;
}

enum class FinishingCommand {
    UploadDone,
    UploadPartly,
    UploadImportFailed,
    AddToDocument,
    GenerateBarcodes,
    ExcelImport,
    JsonImport
};

} // namespace

// Lets the enum be a column of test data. The macro has to stand at global scope, outside the
// unnamed namespace that holds the enum.
Q_DECLARE_METATYPE(FinishingCommand)

// The commands that change the table and end with a box write the table to autosave.json at
// once, before that box: a process lost while the box is open (or right after it) brings back
// neither uploaded rows nor older ones. Against kolvex-local's demo shop, every wait on a fake
// clock; the autosave's own deadline is far off, so only the command's write can be seen.
class TableSavedOnFinishTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tableIsOnDiskWhenTheFinalBoxShows_data();
    void tableIsOnDiskWhenTheFinalBoxShows();

private:
    // Compares autosave.json with the grid now: the same rows, or "[]" for a lone blank row.
    void verify_autosave_holds_the_table(MainWindow& window) const;

    std::unique_ptr<KolvexLocal> m_service;
    std::unique_ptr<TempFolder> m_folder;
    FakeTime m_time;
};

void TableSavedOnFinishTest::initTestCase() {
    KolvexLocalOptions options;
    options.demo = true;
    m_service = std::make_unique<KolvexLocal>(options);
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
}

// Runs before each data row, so each command starts with a reset service, an empty folder, a new
// fake clock and the same fixed date.
void TableSavedOnFinishTest::init() {
    m_service->reset();
    m_folder = std::make_unique<TempFolder>();
    m_time = FakeTime();
    set_fixed_now_for_tests(QDateTime(QDate(2025, 3, 12), QTime(14, 30, 5)));
}

void TableSavedOnFinishTest::cleanup() {
    // The fixed date is global to the process. Qt Test calls cleanup() after a failed row too, so
    // the date never leaks into later tests.
    set_fixed_now_for_tests(std::nullopt);
}

void TableSavedOnFinishTest::verify_autosave_holds_the_table(MainWindow& window) const {
    ProductTable* grid = window.test_view().table;
    const Rows saved = read_table_file(m_folder->file("autosave.json"));
    // A grid with no goods still has one empty row, which is not saved. Such a row is recognised
    // by its empty name and barcode, and the file must then hold no rows at all.
    const bool lone_blank_row = grid->rowCount() == 1 && grid->get_text(0, COL_NAME).isEmpty() &&
                                grid->get_text(0, COL_BARCODE).isEmpty();
    if (lone_blank_row) {
        QCOMPARE(saved.size(), size_t(0));
    } else {
        QCOMPARE(saved.size(), size_t(grid->rowCount()));
        QVERIFY(saved == grid->rows_as_dicts());
    }
}

void TableSavedOnFinishTest::tableIsOnDiskWhenTheFinalBoxShows_data() {
    QTest::addColumn<FinishingCommand>("command");
    QTest::addColumn<QString>("final_title");
    QTest::newRow("upload done") << FinishingCommand::UploadDone << "Загрузка завершена";
    QTest::newRow("upload in part") << FinishingCommand::UploadPartly << "Частичная загрузка";
    QTest::newRow("upload whose item import failed") << FinishingCommand::UploadImportFailed << "Import";
    QTest::newRow("Добавить в документ") << FinishingCommand::AddToDocument << "Добавление в документ";
    QTest::newRow("barcode generation") << FinishingCommand::GenerateBarcodes << "Generate Barcodes";
    QTest::newRow("Excel import") << FinishingCommand::ExcelImport << "Импорт Excel";
    // The empty title means that no final box is expected, and the title check is skipped.
    QTest::newRow("JSON import, no box") << FinishingCommand::JsonImport << "";
}

void TableSavedOnFinishTest::tableIsOnDiskWhenTheFinalBoxShows() {
    QFETCH(FinishingCommand, command);
    QFETCH(QString, final_title);
    // Written before the window is created, because the window is given this file's path and has
    // to find the service's address in it.
    m_folder->write("config.ini", "[api]\nkolvex_api = " + m_service->base_url().toUtf8() +
                                      "\n\n[defaults]\nprice_type_id = 1\n");
    auto window = std::make_unique<MainWindow>(m_folder->file("config.ini"), m_time.timing());
    TableAutosave& saver = *window->test_view().autosave;
    ProductTable* grid = window->test_view().table;

    // The uploads that fail midway need more rows than one request carries: their faults let the
    // first request through and strike after it. The two imports keep all 600 rows as the old
    // content to be changed.
    Rows rows = numbered_goods(command == FinishingCommand::UploadPartly ? 300 : 600);
    if (command == FinishingCommand::AddToDocument) {
        rows.resize(3);
        // Two rows carry an id and the third has none, so both kinds of row go through the
        // command.
        rows[0]["id"] = "1";
        rows[1]["id"] = "2";
    } else if (command == FinishingCommand::GenerateBarcodes) {
        rows.resize(3);
        // Row 0 keeps its barcode and the other two need one. The fault lets one request pass and
        // answers the next two with status 500, so the command ends with a warning although the
        // table has changed.
        rows[1]["barcode"] = "";
        rows[2]["barcode"] = "";
        m_service->add_fault(
            {{"path", "/v1/Barcode/GenerateEan13"}, {"after", 1}, {"count", 2}, {"status", 500}});
    } else if (command == FinishingCommand::UploadImportFailed) {
        m_service->add_fault({{"path", "/v1/Item/Import"}, {"after", 1}, {"status", 500}});
    } else if (command == FinishingCommand::UploadPartly) {
        m_service->add_fault({{"path", "/v1/PurchaseOperation/Add"},
                              {"after", 1},
                              {"body", {{"ok", false}, {"error", "склад закрыт"}}}});
    } else if (command == FinishingCommand::UploadDone) {
        rows.resize(5);
    }
    grid->replace_with_dicts(rows);
    // Puts the old rows on disk first. Without this known starting point, the last check could not
    // tell the command's write from an earlier one.
    QVERIFY(saver.save_now());
    const QByteArray before = m_folder->read("autosave.json");

    ScriptedPrompts prompts;
    // Called by the script while the box is open, which is the moment that counts: a save made
    // only after the box closes would fail here.
    const auto check = [this, &window] { verify_autosave_holds_the_table(*window); };
    switch (command) {
    case FinishingCommand::UploadDone:
    // Full and partial uploads ask the same two questions and end in the same kind of box; only
    // the final title tells them apart.
    case FinishingCommand::UploadPartly:
        prompts.expect_question(QMessageBox::Yes)
            .expect_question(QMessageBox::No)
            .expect_information()
            .when_shown(check);
        window->_on_upload_requested();
        break;
    case FinishingCommand::UploadImportFailed:
        prompts.expect_question(QMessageBox::Yes).expect_warning().when_shown(check);
        window->_on_upload_requested();
        break;
    case FinishingCommand::AddToDocument:
        prompts.expect_question(QMessageBox::Yes).expect_information().when_shown(check);
        window->_on_add_to_document_requested();
        break;
    case FinishingCommand::GenerateBarcodes:
        prompts.expect_question(QMessageBox::Yes).expect_warning().when_shown(check);
        window->_on_generate_barcodes_requested();
        break;
    case FinishingCommand::ExcelImport:
        prompts.expect_file(PromptKind::OpenFile, excel_fixture("lo_products.xlsx"))
            .expect_dialog([](QDialog& dialog) {
                // Assigns only the name and quantity columns and returns Accepted itself, without
                // clicking a button.
                auto& mapper = dynamic_cast<ExcelMappingDialog&>(dialog);
                mapper.assign(1, COL_NAME);
                mapper.assign(3, COL_QTY);
                return int(QDialog::Accepted);
            })
            .expect_information()
            .when_shown(check);
        window->import_excel();
        break;
    case FinishingCommand::JsonImport: {
        // The second row has no quantity, so a row with a missing field is compared as well.
        m_folder->write("import.json", R"([{"name": "Из файла", "quantity": 2.0}, {"name": "Ещё"}])");
        prompts.expect_file(PromptKind::OpenFile, m_folder->file("import.json"));
        window->import_json();
        check();
        break;
    }
    }
    // Also guards the check itself: if the last box never appeared, the comparison attached to it
    // never ran.
    TALDOR_VERIFY_ALL_ANSWERED(prompts);
    if (!final_title.isEmpty()) {
        QCOMPARE(prompts.recorded().last().title, final_title);
    }
    // the command changed the table, and the file followed it
    QVERIFY(m_folder->read("autosave.json") != before);
}

TALDOR_REGISTER_TEST(TableSavedOnFinishTest);
#include "table_saved_on_finish_test.moc"
