/*
 * Runs import_excel() and export_excel() of a main window from the file dialog to the final
 * message. A test opens a window, fills its table, queues the answers to the coming prompts, and
 * only then calls the action, which asks for them while it runs. Afterwards it checks the recorded
 * prompts, then the table or the file on disk. The fixture is shared by the tests and gets a new
 * folder before each one.
 */
#include "app/main_window.h"
#include "exchange/excel_mapping_dialog.h"
#include "exchange/excel_test_support.h"
#include "exchange/workbook_reader.h"
#include "product_table/columns.h"
#include "support/scripted_prompts.h"
#include "support/test_registry.h"
#include "window_fixture.h"

#include <QDir>
#include <QTableWidget>
#include <QTest>

using namespace taldor;
using taldor::testing::excel_fixture;
using taldor::testing::ScriptedPrompts;
using taldor::testing::table;
using taldor::testing::WindowFixture;
using OrderedJson = nlohmann::ordered_json;

namespace {

// Gives a row that is not blank, with just enough content to tell whether the table was replaced
// or left alone.
OrderedJson row_named(const char* name) {
    OrderedJson row;
    row["name"] = name;
    row["quantity"] = 1.0;
    return row;
}

// A dialog script: assigns the given sources and presses OK (or Cancel).
ScriptedPrompts::DialogScript mapping_script(std::map<int, int> mapping, int result = QDialog::Accepted,
                                             int* preview_rows = nullptr) {
    // The captures are copies because the script runs later, inside import_excel(), when
    // mapping_script() has long returned. Only preview_rows points back to the test, so that
    // variable must outlive the import.
    return [mapping, result, preview_rows](QDialog& dialog) {
        // A cast to a reference throws std::bad_cast when some other dialog appears, so a script
        // can't go on with the wrong one.
        auto& mapper = dynamic_cast<ExcelMappingDialog&>(dialog);
        if (preview_rows != nullptr) {
            *preview_rows = mapper.preview()->rowCount();
        }
        // Keys are column positions in the sheet, counted from 0; values are the table's COL_
        // constants.
        for (const auto& [source, destination] : mapping) {
            mapper.assign(source, destination);
        }
        return result;
    };
}

} // namespace

// "Экспорт Excel" and "Импорт из Excel" on the main window, every dialog answered by script.
class ExcelExchangeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void importReplacesTheTableByTheMappedColumns();
    void headerOnlySheetLeavesTheBlankRow();
    void importEndsWithoutChange_data();
    void importEndsWithoutChange();
    void exportWritesTheVisibleColumnsToAnXlsxFile();
    void exportWithoutVisibleColumnsWritesNothing();
    void cancelledExportWritesNothing();

private:
    WindowFixture m_fixture;
};

// Qt Test calls this once before the other slots. If the check fails, the tests are skipped and
// the service's own error text is reported, instead of each test failing for the same reason.
void ExcelExchangeTest::initTestCase() {
    QVERIFY2(m_fixture.service_running(), qPrintable(m_fixture.service_error()));
}

// Runs before every test and every data row, so a file exported by one can't satisfy or spoil the
// file checks of another.
void ExcelExchangeTest::init() {
    m_fixture.new_folder();
}

void ExcelExchangeTest::importReplacesTheTableByTheMappedColumns() {
    auto window = m_fixture.open_window();
    table(*window)->replace_with_dicts(std::vector<OrderedJson>{row_named("прежняя"), row_named("ещё одна")});
    // Starts at -1, a count no preview can have, so the later comparison also shows that the
    // script really ran.
    int preview_rows = -1;
    ScriptedPrompts prompts;
    prompts.expect_file(PromptKind::OpenFile, excel_fixture("lo_products.xlsx"));
    // Артикул, Название, Код, Кол-во, Цена, Штрихкод, (empty), Сумма (a formula: quantity * 2)
    prompts.expect_dialog(mapping_script({{0, COL_ARTICUL},
                                          {1, COL_NAME},
                                          {2, COL_CODE},
                                          {3, COL_QTY},
                                          {4, COL_PRICE},
                                          {5, COL_BARCODE},
                                          {7, COL_COST_AMOUNT}},
                                         QDialog::Accepted, &preview_rows));
    prompts.expect_information();
    window->import_excel();
    QCOMPARE(prompts.recorded().at(0).title, QStringLiteral("Импорт из Excel"));
    QCOMPARE(prompts.last_request().title, QStringLiteral("Импорт Excel"));
    QCOMPARE(prompts.last_request().text, QStringLiteral("Импорт из Excel завершён."));
    QCOMPARE(preview_rows, 3);

    ProductTable& grid = *table(*window);
    QCOMPARE(grid.rowCount(), 3); // replaced, not appended; the blank row between them skipped
    QCOMPARE(grid.get_text(0, COL_ARTICUL), QStringLiteral("A-1"));
    QCOMPARE(grid.get_text(0, COL_NAME), QStringLiteral("Кеды белые"));
    QCOMPARE(grid.get_text(0, COL_CODE), QStringLiteral("12"));
    // The barcode keeps a trailing ".0", while the same digits in the code column of the next row
    // come without it. The two columns are pinned separately, so a change to how one is read must
    // not be carried over to the other unnoticed.
    QCOMPARE(grid.get_text(0, COL_BARCODE), QStringLiteral("4600000000011.0"));
    QCOMPARE(grid.get_text(1, COL_CODE), QStringLiteral("4600000000011"));
    QCOMPARE(grid.get_text(2, COL_CODE), QStringLiteral("A-17"));
    const std::vector<ProductRowData> rows = grid.iterate_rows();
    QCOMPARE(rows[0].quantity, 2.5);
    QCOMPARE(rows[0].price, 0.0); // "12,5": no decimal comma
    QCOMPARE(rows[1].price, 12.5);
    QCOMPARE(rows[2].price, 7.25);
    // A row without a name is still imported as long as it has other content, here the code A-17.
    QCOMPARE(rows[2].name, QString());
    // the amount column assigned changes nothing: amounts follow quantity and cost or price
    QCOMPARE(rows[1].cost_amount, 0.0);
    // The amount is worked out from the row itself: 3.5 * 12.5 = 43.75.
    QCOMPARE(rows[1].price_amount, 3.5 * 12.5);
}

// A sheet with headers but no data is a successful import, not an error: the old row goes, the
// usual message appears, and the table is left with a single empty row.
void ExcelExchangeTest::headerOnlySheetLeavesTheBlankRow() {
    auto window = m_fixture.open_window();
    table(*window)->replace_with_dicts(std::vector<OrderedJson>{row_named("прежняя")});
    int preview_rows = -1;
    ScriptedPrompts prompts;
    prompts.expect_file(PromptKind::OpenFile, excel_fixture("openpyxl_header_only.xlsx"));
    prompts.expect_dialog(mapping_script({{0, COL_NAME}}, QDialog::Accepted, &preview_rows));
    prompts.expect_information();
    window->import_excel();
    QCOMPARE(preview_rows, 0);
    QCOMPARE(prompts.last_request().text, QStringLiteral("Импорт из Excel завершён."));
    QCOMPARE(table(*window)->rowCount(), 1);
    QCOMPARE(table(*window)->get_text(0, COL_NAME), QString());
}

// Lists the ways an import can stop early. dialog_result only counts where dialog_shown is true,
// and message is just the beginning of the expected text, since details may follow it. The last
// two rows open a good file and stop at the mapping dialog; pressing OK with nothing assigned ends
// as quietly as Cancel.
void ExcelExchangeTest::importEndsWithoutChange_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("dialog_shown");
    QTest::addColumn<int>("dialog_result");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("message");
    // Stands for "no message box". The test tells the cases apart by box >= 0, so it has to stay
    // below every PromptKind used here.
    const int none = -1;
    QTest::newRow("cancelled file dialog") << QString() << false << 0 << none << QString();
    QTest::newRow("other extension") << excel_fixture("make_fixtures.py") << false << 0
                                     << int(PromptKind::Warning)
                                     << "Поддерживаются файлы Excel форматов .xlsx и .xls.";
    QTest::newRow("not a zip") << excel_fixture("damaged_not_zip.xlsx") << false << 0
                               << int(PromptKind::Critical) << "Не удалось открыть файл: ";
    QTest::newRow("entity bomb") << excel_fixture("hostile_doctype.xlsx") << false << 0
                                 << int(PromptKind::Critical) << "Не удалось открыть файл: ";
    QTest::newRow("mapping cancelled")
        << excel_fixture("lo_products.xlsx") << true << int(QDialog::Rejected) << none << QString();
    QTest::newRow("OK with nothing assigned")
        << excel_fixture("lo_products.xlsx") << true << int(QDialog::Accepted) << none << QString();
}

void ExcelExchangeTest::importEndsWithoutChange() {
    QFETCH(QString, file);
    QFETCH(bool, dialog_shown);
    QFETCH(int, dialog_result);
    QFETCH(int, box);
    QFETCH(QString, message);
    auto window = m_fixture.open_window();
    table(*window)->replace_with_dicts(std::vector<OrderedJson>{row_named("прежняя")});
    // Taken after the table was filled, so the comparison at the end covers the content the import
    // could have overwritten.
    const std::vector<ProductRowData> before = table(*window)->iterate_rows();

    ScriptedPrompts prompts;
    // An empty path is how the script cancels a file dialog.
    prompts.expect_file(PromptKind::OpenFile, file);
    if (dialog_shown) {
        prompts.expect_dialog(mapping_script({}, dialog_result));
    }
    if (box >= 0) {
        prompts.expect_box(static_cast<PromptKind>(box));
    }
    window->import_excel();
    // The file dialog is always asked for, the other two prompts only where the row says so.
    // "mapping cancelled" gives 1 + 1 + 0 = 2, "not a zip" gives 1 + 0 + 1 = 2, and a cancelled
    // file dialog leaves 1.
    QCOMPARE(prompts.recorded().size(), 1 + int(dialog_shown) + int(box >= 0));
    QCOMPARE(prompts.recorded().at(0).title, QStringLiteral("Импорт из Excel"));
    // Only in this case is the file dialog also the last request, so its filter can be read from
    // last_request().
    if (file.isEmpty()) {
        QCOMPARE(prompts.last_request().filter,
                 QStringLiteral("Excel Files (*.xlsx *.xlsm *.xltx *.xltm *.xls)"));
    }
    if (box >= 0) {
        QCOMPARE(prompts.last_request().title, QStringLiteral("Импорт Excel"));
        QVERIFY2(prompts.last_request().text.startsWith(message), qPrintable(prompts.last_request().text));
    }
    QVERIFY(table(*window)->iterate_rows() == before);
}

void ExcelExchangeTest::exportWritesTheVisibleColumnsToAnXlsxFile() {
    auto window = m_fixture.open_window();
    OrderedJson row = row_named("Кеды");
    row["code"] = "0012";
    row["description"] = "скрыто";
    // The empty object becomes a blank row, which the export has to keep.
    table(*window)->replace_with_dicts(std::vector<OrderedJson>{row, OrderedJson::object()});
    table(*window)->setColumnHidden(COL_DESCRIPTION, true);
    table(*window)->setColumnHidden(COL_ICPS, true);

    ScriptedPrompts prompts;
    // The name is chosen with the extension .xls, but the file must be saved as data.xlsx, and
    // nothing may appear under the chosen name.
    prompts.expect_file(PromptKind::SaveFile, m_fixture.file("data.xls"));
    prompts.expect_information();
    window->export_excel();
    QCOMPARE(prompts.recorded().at(0).title, QStringLiteral("Экспорт в Excel"));
    const QString written = m_fixture.file("data.xlsx");
    QCOMPARE(prompts.last_request().title, QStringLiteral("Экспорт Excel"));
    QCOMPARE(prompts.last_request().text, "Файл сохранён: " + written);
    QVERIFY(!QFile::exists(m_fixture.file("data.xls")));

    const SheetTable sheet = read_first_sheet(written);
    // The expected headers are the full list without the two columns hidden above and without
    // "Действия", which is not exported either.
    QStringList expected_headers = HEADERS;
    expected_headers.removeAll("Описание");
    expected_headers.removeAll("ICPS");
    expected_headers.removeAll("Действия");
    QCOMPARE(sheet.headers, expected_headers);
    QCOMPARE(sheet.data_rows.size(), size_t(2)); // the blank row is a line of empty texts and zeros
    // Positions are looked up in the shortened list because left-out columns shift those after
    // them, so the COL_ constants need not match the sheet.
    const int code = int(expected_headers.indexOf("Код"));
    const int quantity = int(expected_headers.indexOf("Кол-во"));
    QCOMPARE(cell_text(sheet.data_rows[0].at(code)), QStringLiteral("0012"));
    // The cell's type matters as well as its text: a code stored as a number would lose the
    // leading zeros of "0012". The quantity, in contrast, must be a number even in the blank row.
    QVERIFY(std::holds_alternative<QString>(sheet.data_rows[0].at(code)));
    QVERIFY(std::holds_alternative<double>(sheet.data_rows[1].at(quantity)));
}

void ExcelExchangeTest::exportWithoutVisibleColumnsWritesNothing() {
    auto window = m_fixture.open_window();
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        table(*window)->setColumnHidden(column, true);
    }
    ScriptedPrompts prompts;
    // The file name is asked for before the columns are checked, so the script needs an answer
    // here although nothing will be written.
    prompts.expect_file(PromptKind::SaveFile, m_fixture.file("report"));
    prompts.expect_information();
    window->export_excel();
    QCOMPARE(prompts.last_request().text,
             QStringLiteral("Нет видимых колонок для экспорта. Настройте видимость колонок таблицы."));
    QVERIFY(!QFile::exists(m_fixture.file("report.xlsx")));
}

// Cancelling ends the export with the file dialog as its only prompt, so no message follows. The
// request also shows what the user is offered: the name products.xlsx and the .xlsx filter alone,
// although import accepts more formats.
void ExcelExchangeTest::cancelledExportWritesNothing() {
    auto window = m_fixture.open_window();
    ScriptedPrompts prompts;
    prompts.expect_file(PromptKind::SaveFile, QString());
    window->export_excel();
    QCOMPARE(prompts.recorded().size(), 1);
    QCOMPARE(prompts.last_request().title, QStringLiteral("Экспорт в Excel"));
    QCOMPARE(prompts.last_request().directory, QStringLiteral("products.xlsx"));
    QCOMPARE(prompts.last_request().filter, QStringLiteral("Excel Files (*.xlsx)"));
    QVERIFY(QDir(m_fixture.folder().path()).entryList({"*.xlsx"}).isEmpty());
}

TALDOR_REGISTER_TEST(ExcelExchangeTest);
#include "excel_exchange_test.moc"
