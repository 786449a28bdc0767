/*
 * Covers the export from the choice of columns and the target path to the finished workbook. The
 * cell, width and header checks share one workbook: write_fixture writes it once, has a Python
 * process turn it into JSON and keeps that in m_book, so the checks can run in any order or alone.
 * Two further tests write workbooks of their own, one with a text too long for a cell and one
 * under a numeric locale with a decimal comma. The data tables hold the expected values; the
 * functions beside them run once per table row.
 */
#include "exchange/excel_export.h"
#include "product_table/columns.h"
#include "python_run.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QDir>
#include <QProcess>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <nlohmann/json.hpp>

using namespace taldor;
using taldor::testing::run_python;
using taldor::testing::TempFolder;
using Json = nlohmann::json;

// The Excel export, checked with an independent reader (openpyxl).
class ExcelExportTest : public QObject {
    Q_OBJECT

private slots:
    void columns_data();
    void columns();
    void exportPath_data();
    void exportPath();
    void workbookAsOpenpyxlReadsIt();
    void cellsAndWidths_data();
    void cellsAndWidths();
    void failedWriteReportsTheLibrarysText();
    void numbersUnderADecimalCommaLocale();

private:
    // Must be called first by a test that reads m_book. It returns nothing, so the caller checks
    // is_discarded() before using the result.
    void write_fixture();
    // Null until the first write_fixture call, then the parsed workbook, or a discarded value when
    // the reader's output was not JSON.
    Json m_book;
};

namespace {

// Reads the workbook with openpyxl: sheet names, frozen panes, every cell as [type, value] and
// the column widths.
const char* const READ_WORKBOOK = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
print(json.dumps({
    'sheets': book.sheetnames,
    'freeze': sheet.freeze_panes,
    'rows': [[[type(c.value).__name__, c.value] for c in row] for row in sheet.iter_rows()],
    'widths': {key: dim.width for key, dim in sheet.column_dimensions.items()},
}, ensure_ascii=False))
)";

// Builds one flag per table column, all false, then sets those listed; an index outside 0 to
// COLUMN_COUNT - 1 would write past the vector.
std::vector<bool> hidden_columns(std::initializer_list<int> columns) {
    std::vector<bool> hidden(COLUMN_COUNT, false);
    for (const int column : columns) {
        hidden[static_cast<std::size_t>(column)] = true;
    }
    return hidden;
}

// One row with a value in every column kind, and one default row that shows how missing values are
// written: texts as empty cells, numbers as 0. The texts in the size and ICPS fields belong to
// columns hidden in the fixture, so they must not turn up in the workbook. Changing a length or
// number here changes the widths expected in cellsAndWidths_data.
std::vector<ProductRowData> fixture_rows() {
    ProductRowData first;
    first.articul = QStringLiteral("A-17");
    first.name = QString(75, QChar(0x041D)); // 75 Cyrillic letters
    first.description = QString(30, QChar(0x0436));
    first.group = QStringLiteral("Одежда");
    first.color = QStringLiteral("😀").repeated(10); // 10 characters, 20 UTF-16 units
    first.size = QStringLiteral("hidden");
    first.unit_label = QStringLiteral("шт");
    first.unit_id = 796;
    first.quantity = 0.0;
    first.cost = 12.5;
    first.last_purchase_cost = QStringLiteral("1 234,50");
    first.margin_percent = 33.333333333333336;
    first.price = 0.5;
    first.cost_amount = 0.0;
    first.price_amount = 4600000000011.0;
    first.barcode = QStringLiteral("4600000000011");
    first.code = QStringLiteral("0012");
    first.icps = QStringLiteral("hidden too");
    first.item_id = QStringLiteral("812");
    return {first, ProductRowData{}};
}

// Works for the single letters, 0 to 25: 0 gives A, and 15, the last column of the fixture
// workbook, gives P.
QString column_letter(int index) {
    return QString(QChar(u'A' + index));
}

} // namespace

void ExcelExportTest::columns_data() {
    QTest::addColumn<std::vector<bool>>("hidden");
    QTest::addColumn<QList<int>>("exported");
    QList<int> all;
    // Stops before COL_ACTIONS, so the actions column is not expected in the export even when
    // nothing is hidden.
    for (int column = 0; column < COL_ACTIONS; ++column) {
        all.append(column);
    }
    QTest::newRow("all visible") << hidden_columns({}) << all;
    QList<int> without = all;
    without.removeAll(COL_DESCRIPTION);
    without.removeAll(COL_ICPS);
    QTest::newRow("description and ICPS hidden") << hidden_columns({COL_DESCRIPTION, COL_ICPS}) << without;
    // The vector has a single flag, so column 0 is hidden and the columns past its end are taken
    // as shown. The same rule lets other tests pass an empty vector to export everything.
    QTest::newRow("hidden flags missing count as visible") << std::vector<bool>{true} << all.mid(1);
    std::vector<bool> every(COLUMN_COUNT, true);
    QTest::newRow("all hidden") << every << QList<int>{};
}

void ExcelExportTest::columns() {
    QFETCH(std::vector<bool>, hidden);
    QFETCH(QList<int>, exported);
    const std::vector<ExportColumn> columns = excel_export_columns(HEADERS, hidden);
    QList<int> numbers;
    for (const ExportColumn& column : columns) {
        numbers.append(column.column);
        // The header must belong to the table column, not to the position in the export; the two
        // differ as soon as an earlier column is hidden.
        QCOMPARE(column.header, HEADERS[column.column]);
    }
    QCOMPARE(numbers, exported);
}

void ExcelExportTest::exportPath_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("path");
    QTest::newRow("no extension") << "/home/u/report"
                                  << "/home/u/report.xlsx";
    QTest::newRow("old Excel") << "/home/u/data.xls"
                               << "/home/u/data.xlsx";
    // The extension is matched without regard to case, and a match leaves the path as chosen
    // instead of rewriting it in lower case.
    QTest::newRow("upper case kept") << "/home/u/a.XLSX"
                                     << "/home/u/a.XLSX";
    QTest::newRow("last extension replaced") << "/home/u/b.tar.gz"
                                             << "/home/u/b.tar.xlsx";
    // The last extension is replaced, not extended: .gz goes and .tar stays as part of the name.
    QTest::newRow("point in the folder only") << "/home/u.v/report"
                                              << "/home/u.v/report.xlsx";
    // A point that starts the name does not begin an extension, so .xlsx is the whole name here
    // and gets the suffix added.
    QTest::newRow("only a leading point") << "/home/u/.xlsx"
                                          << "/home/u/.xlsx.xlsx";
    QTest::newRow("trailing point") << "/home/u/report."
                                    << "/home/u/report.xlsx";
}

void ExcelExportTest::exportPath() {
    QFETCH(QString, chosen);
    QFETCH(QString, path);
    QCOMPARE(xlsx_export_path(chosen), path);
}

void ExcelExportTest::write_fixture() {
    // A discarded value is not null, so after unreadable output the workbook is not written again
    // and the later tests fail on the same result.
    if (!m_book.is_null()) {
        return;
    }
    // The folder need only last until the reader has run; m_book holds its own parsed copy of the
    // contents.
    const TempFolder folder;
    const QString path = folder.file("Товары.xlsx");
    write_products_workbook(path, excel_export_columns(HEADERS, hidden_columns({COL_SIZE, COL_ICPS})),
                            fixture_rows());
    const QByteArray read = run_python({"-c", READ_WORKBOOK, path});
    // The last argument turns off exceptions, so bad or empty output gives a discarded value that
    // the tests can report.
    m_book = Json::parse(read.constData(), read.constData() + read.size(), nullptr, false);
}

void ExcelExportTest::workbookAsOpenpyxlReadsIt() {
    write_fixture();
    QVERIFY2(!m_book.is_discarded(), "openpyxl did not read the workbook");
    QCOMPARE(QString::fromStdString(m_book["sheets"].dump()), QStringLiteral(R"(["Товары"])"));
    QCOMPARE(m_book["freeze"].get<std::string>(), std::string("A2"));
    const Json& rows = m_book["rows"];
    // The header and two products; the default row must still take up a row in the sheet.
    QCOMPARE(rows.size(), std::size_t(3));
    // The header row: the visible columns in table order, without "Размер", "ICPS" and "Действия".
    QStringList headers;
    for (const Json& cell : rows[0]) {
        QCOMPARE(cell[0].get<std::string>(), std::string("str"));
        headers.append(QString::fromStdString(cell[1].get<std::string>()));
    }
    QStringList expected = HEADERS.mid(0, COL_ACTIONS);
    expected.removeAll(HEADERS[COL_SIZE]);
    expected.removeAll(HEADERS[COL_ICPS]);
    QCOMPARE(headers, expected);
}

// The expected widths follow one rule: the longest text in the column, header included, counted in
// characters and capped at 60, plus 2. The header Артикул has 7 characters against 4 in A-17, so
// the width is 9; the 75-letter name counts as 60 and gives 62; the barcode has 13 digits and
// gives 15.
void ExcelExportTest::cellsAndWidths_data() {
    QTest::addColumn<int>("column");    // position in the workbook
    QTest::addColumn<QString>("type");  // openpyxl's type of the first row's cell
    QTest::addColumn<QString>("value"); // its value as JSON
    QTest::addColumn<QString>("blank"); // the blank row's cell as JSON
    QTest::addColumn<double>("width");
    // Workbook columns: 0 Артикул, 1 Название, 2 Описание, 3 Группа, 4 Цвет, 5 Ед. изм.,
    // 6 Кол-во, 7 Стоимость, 8 Посл. закуп. стоим., 9 Наценка %, 10 Цена, 11 Сумма стоимости,
    // 12 Сумма с наценкой, 13 Штрихкод, 14 Код, 15 ID.
    QTest::newRow("article") << 0 << "str"
                             << R"("A-17")"
                             << "null" << 9.0;
    QTest::newRow("75-letter name counts 60")
        << 1 << "str" << QString(R"("%1")").arg(QString(75, QChar(0x041D))) << "null" << 62.0;
    QTest::newRow("30 letters, not 60 bytes")
        << 2 << "str" << QString(R"("%1")").arg(QString(30, QChar(0x0436))) << "null" << 32.0;
    QTest::newRow("values shorter than the header") << 3 << "str"
                                                    << R"("Одежда")"
                                                    << "null" << 8.0;
    // Each emoji takes two UTF-16 units, so counting QString units would give 22 instead of 12.
    QTest::newRow("emoji count one each")
        << 4 << "str" << QString(R"("%1")").arg(QStringLiteral("😀").repeated(10)) << "null" << 12.0;
    QTest::newRow("unit") << 5 << "str"
                          << R"("шт")"
                          << "null" << 10.0;
    QTest::newRow("quantity 0 stays 0") << 6 << "int"
                                        << "0"
                                        << "0" << 8.0;
    QTest::newRow("cost") << 7 << "float"
                          << "12.5"
                          << "0" << 11.0;
    QTest::newRow("last purchase cost as text") << 8 << "str"
                                                << R"("1 234,50")"
                                                << "null" << 21.0;
    // The width comes from the full text 33.333333333333336, 18 characters plus 2, while the cell
    // holds the number with 16 significant digits and reads back as 33.33333333333334.
    QTest::newRow("mark-up: its str has 18 characters") << 9 << "float"
                                                        << "33.33333333333334"
                                                        << "0" << 20.0;
    QTest::newRow("price") << 10 << "float"
                           << "0.5"
                           << "0" << 6.0;
    QTest::newRow("cost amount") << 11 << "int"
                                 << "0"
                                 << "0" << 17.0;
    // openpyxl gives an int because the stored number has no fraction. As text with .0 the value
    // has 15 characters, still fewer than the 16 of the header, so the header sets the width: 18.
    QTest::newRow("price amount: 4600000000011.0") << 12 << "int"
                                                   << "4600000000011"
                                                   << "0" << 18.0;
    QTest::newRow("barcode as text") << 13 << "str"
                                     << R"("4600000000011")"
                                     << "null" << 15.0;
    QTest::newRow("code keeps its zeros") << 14 << "str"
                                          << R"("0012")"
                                          << "null" << 6.0;
    QTest::newRow("ID as text") << 15 << "str"
                                << R"("812")"
                                << "null" << 5.0;
}

void ExcelExportTest::cellsAndWidths() {
    QFETCH(int, column);
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, blank);
    QFETCH(double, width);
    write_fixture();
    QVERIFY2(!m_book.is_discarded(), "openpyxl did not read the workbook");
    const Json& rows = m_book["rows"];
    QCOMPARE(rows.size(), std::size_t(3));
    // Row 0 is the header, row 1 the filled product and row 2 the default one; inside a cell,
    // index 0 is the type name and index 1 the value.
    const Json& cell = rows[1][static_cast<std::size_t>(column)];
    QCOMPARE(QString::fromStdString(cell[0].get<std::string>()), type);
    QCOMPARE(QString::fromStdString(cell[1].dump()), value);
    QCOMPARE(QString::fromStdString(rows[2][static_cast<std::size_t>(column)][1].dump()), blank);
    const std::string letter = column_letter(column).toStdString();
    // Checked before the lookup because operator[] on a non-const JSON object would insert a null
    // for a missing letter, and reading that as a double throws.
    QVERIFY2(m_book["widths"].contains(letter), letter.c_str());
    QCOMPARE(m_book["widths"][letter].get<double>(), width);
}

void ExcelExportTest::failedWriteReportsTheLibrarysText() {
    const TempFolder folder;
    ProductRowData row;
    // An Excel cell holds at most 32,767 characters, so 40,000 is well past the limit and the
    // write must throw.
    row.name = QString(40000, u'x'); // more than a cell holds
    try {
        write_products_workbook(folder.file("big.xlsx"), excel_export_columns(HEADERS, {}), {row});
        QFAIL("a text longer than a cell holds was written");
    } catch (const WorkbookWriteError& error) {
        // Accepts the limit with or without a thousands separator, so the test does not hang on
        // the exact wording of the library's message.
        QVERIFY2(QByteArray(error.what()).contains("32767") || QByteArray(error.what()).contains("32,767"),
                 error.what());
    }
    // A failed export must leave nothing behind, neither a partial target nor a helper file beside
    // it.
    QVERIFY(QDir(folder.path()).isEmpty());
}

void ExcelExportTest::numbersUnderADecimalCommaLocale() {
    // A Russian user's numeric locale writes "12,5"; the workbook must still hold 12.5.
    const TempFolder folder;
    const char* const locale_name = "ru_RU.UTF-8";
    if (std::setlocale(LC_NUMERIC, locale_name) == nullptr) {
        // Build the locale for this test when the system has not got it.
        QProcess::execute("localedef", {"-i", "ru_RU", "-f", "UTF-8", folder.file(locale_name)});
        // LOCPATH tells glibc where to look for compiled locales, so the second setlocale call can
        // find the one just built.
        qputenv("LOCPATH", folder.path().toLocal8Bit());
    }
    char printed[16] = {};
    // Tries the locale again and then tests its effect, since a locale that loads need not use a
    // comma. The order matters: snprintf must run after setlocale has succeeded, and printed is
    // compared after it has been filled.
    const bool comma_locale = std::setlocale(LC_NUMERIC, locale_name) != nullptr &&
                              std::snprintf(printed, sizeof printed, "%g", 12.5) > 0 &&
                              QByteArray(printed) == "12,5";
    if (comma_locale) {
        ProductRowData row;
        row.cost = 12.5;
        // Small enough to be written with an exponent, so that form is covered under the comma
        // locale as well.
        row.quantity = 1e-7;
        write_products_workbook(folder.file("comma.xlsx"), excel_export_columns(HEADERS, {}), {row});
    }
    // Locale and environment belong to the process, so both are reset before QSKIP or a failing
    // check can return and leave them to later tests.
    std::setlocale(LC_NUMERIC, "C");
    qunsetenv("LOCPATH");
    if (!comma_locale) {
        QSKIP("no locale with a decimal comma could be set up");
    }
    // With no column hidden, quantity is table column 7 and cost 8, which openpyxl counts as 8 and
    // 9.
    const QByteArray read = run_python({"-c",
                                        "import openpyxl, sys\n"
                                        "sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                        "print(repr(sheet.cell(2, 8).value), repr(sheet.cell(2, 9).value))\n",
                                        folder.file("comma.xlsx")});
    QCOMPARE(read.trimmed(), QByteArray("1e-07 12.5"));
}

TALDOR_REGISTER_TEST(ExcelExportTest);
#include "excel_export_test.moc"
