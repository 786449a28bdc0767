/*
 * Checks how a workbook's first sheet becomes headers and data rows, and that a file which cannot
 * be read ends in a WorkbookError with a text. Files come from excel_fixture, apart from one large
 * workbook that a Python script makes at run time. Cells are compared through describe, which puts
 * the kind in front of the text, so a number and a text with the same digits do not pass for each
 * other. The table of extensions and the table of cell texts stand apart from the reading tests,
 * which rely on both.
 */
#include "excel_test_support.h"
#include "exchange/workbook_reader.h"
#include "exchange/xlsx_reader.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QProcess>
#include <QTest>

using namespace taldor;
using taldor::testing::cell_of;
using taldor::testing::excel_fixture;
using taldor::testing::TempFolder;

// The workbook readers on files written by other programs (LibreOffice, openpyxl) and by hand,
// and on damaged and hostile files.
class WorkbookReaderTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs X_data with X by name alone and runs X once for each row of the table. Rename
    // both together, and keep the name and type in each QFETCH equal to those in addColumn.
    void formatByExtension_data();
    void formatByExtension();
    void cellTextForm_data();
    void cellTextForm();
    void readsFixture_data();
    void readsFixture();
    void largestReferenceIsRead();
    void readsSheetLargerThanItsWindow();
    void refusesBrokenOrHostile_data();
    void refusesBrokenOrHostile();
    void zipBombStopsAtTheBudget_data();
    void zipBombStopsAtTheBudget();
};

namespace {

// A cell with its kind: "-" absent, "n:" number, "b:" truth value, "s:" text.
QString describe(const CellValue& value) {
    // Absence gets a mark of its own and never reaches cell_text, so a missing cell cannot be
    // mistaken for a text cell.
    if (std::holds_alternative<std::monostate>(value)) {
        return "-";
    }
    // Text is whatever remains after the other alternatives. A further alternative in CellValue
    // would therefore be reported as "s:" until it got a branch here.
    const QString kind = std::holds_alternative<double>(value) ? "n:"
                         : std::holds_alternative<bool>(value) ? "b:"
                                                               : "s:";
    // The prefix is what separates the number 4600000000011, shown as "n:4600000000011.0", from a
    // barcode stored as text, shown as "s:4600000000028".
    return kind + cell_text(value);
}

// Keeps the row's own length and adds no padding. The hand-made workbook gives rows of five, four
// and one cells under five headers, and the comparison notices if a reader starts to fill them up.
QStringList describe(const SheetRow& row) {
    QStringList cells;
    for (const CellValue& cell : row) {
        cells << describe(cell);
    }
    return cells;
}

} // namespace

// The formats travel as int, which Qt Test can store and print without knowing the enum.
void WorkbookReaderTest::formatByExtension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format");
    const int xml = static_cast<int>(WorkbookFormat::OfficeOpenXml);
    const int legacy = static_cast<int>(WorkbookFormat::Legacy);
    const int other = static_cast<int>(WorkbookFormat::Unsupported);
    QTest::newRow("xlsx") << "/tmp/a.xlsx" << xml;
    QTest::newRow("upper case") << "/tmp/A.XLSX" << xml;
    QTest::newRow("xlsm") << "b.xlsm" << xml;
    QTest::newRow("xltx") << "c.Xltx" << xml;
    QTest::newRow("xltm") << "d.xltm" << xml;
    QTest::newRow("xls") << "/data/old.XLS" << legacy;
    QTest::newRow("csv") << "e.csv" << other;
    QTest::newRow("xlsb") << "f.xlsb" << other;
    // Here "xlsx" is the whole file name with no dot before it, so it does not count as an
    // extension.
    QTest::newRow("no extension") << "/tmp/xlsx" << other;
    QTest::newRow("last extension counts") << "g.xlsx.bak" << other;
}

void WorkbookReaderTest::formatByExtension() {
    QFETCH(QString, path);
    QFETCH(int, format);
    QCOMPARE(static_cast<int>(workbook_format_for(path)), format);
}

// The column is a QVariant because one table has to hold numbers, truth values, text and nothing;
// cell_of turns each into a CellValue. For numbers and truth values the expected texts are those
// Python's str() gives.
void WorkbookReaderTest::cellTextForm_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("absent") << QVariant() << "";
    QTest::newRow("text as is") << QVariant(" A-17 ") << " A-17 ";
    QTest::newRow("whole number") << QVariant(12.0) << "12.0";
    QTest::newRow("long whole number") << QVariant(4600000000011.0) << "4600000000011.0";
    QTest::newRow("half") << QVariant(0.5) << "0.5";
    // The sum is not the double nearest to 0.3. Fifteen digits would print 0.3, which reads back
    // as another number; all seventeen are needed here.
    QTest::newRow("shortest round trip") << QVariant(0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("small") << QVariant(0.00001) << "1e-05";
    // Exponents start at 1e16 for large numbers, so a thirteen-digit barcode stored as a number,
    // as above, still comes out in plain digits.
    QTest::newRow("large") << QVariant(1e16) << "1e+16";
    // -0.0 == 0.0 holds, so only the text can show whether the sign was kept.
    QTest::newRow("negative zero") << QVariant(-0.0) << "-0.0";
    QTest::newRow("true") << QVariant(true) << "True";
    QTest::newRow("false") << QVariant(false) << "False";
}

void WorkbookReaderTest::cellTextForm() {
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    const CellValue cell = cell_of(value);
    QCOMPARE(cell_text(cell), text);
}

void WorkbookReaderTest::readsFixture_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<QStringList>>("rows");

    // Two blank rows above the header and one between the data rows; formulas with cached values.
    const QStringList products_headers{"Артикул", "Название", "Код", "Кол-во",
                                       "Цена",    "Штрихкод", "",    "Сумма"};
    // Kinds change within a column: Код is the text 0012 in the first row and a number in the
    // second, and 12,5 with a comma is text while 12.5 is a number. The reader must pass on the
    // stored kind unconverted, or leading zeros would be lost. The seventh column is absent in all
    // three rows yet keeps its place, so Сумма stays eighth.
    const QList<QStringList> products_rows{
        {"s:A-1", "s:Кеды белые", "s:0012", "n:2.5", "s:12,5", "n:4600000000011.0", "-", "n:5.0"},
        {"s:A-2", "s:Кеды чёрные", "n:4600000000011.0", "n:3.5", "n:12.5", "s:4600000000028", "-", "n:7.0"},
        {"s:A-3", "-", "s:A-17", "n:1.0", "s:7.25", "-", "-", "n:2.0"},
    };
    QTest::newRow("LibreOffice xlsx, shared strings")
        << "lo_products.xlsx" << products_headers << products_rows;
    // FreeXL does not deliver the cached results of formulas: the legacy reader leaves them absent
    QList<QStringList> legacy_rows = products_rows;
    // The loop needs a reference to change the list. legacy_rows is a copy that detaches on
    // writing, so the xlsx row added above keeps its sums 5.0, 7.0 and 2.0.
    for (QStringList& row : legacy_rows) {
        row.last() = "-";
    }
    QTest::newRow("LibreOffice xls") << "lo_products.xls" << products_headers << legacy_rows;
    QTest::newRow("openpyxl write-only, inline strings")
        << "openpyxl_write_only.xlsx" << QStringList{"Название", "Цена", "Есть"}
        << QList<QStringList>{{"s:Носки", "n:99.5", "b:True"}, {"s:Шапка", "n:150.0", "b:False"}};
    // A sheet with nothing below its header is a valid result, not an error: readsFixture still
    // wants header_found to be true.
    QTest::newRow("header only") << "openpyxl_header_only.xlsx" << QStringList{"Название", "", "Цена"}
                                 << QList<QStringList>{};
    // First sheet by position though second in the zip and the relationships; rich text with a
    // phonetic run, cells without references, error values, CDATA, a formula without a value.
    QTest::newRow("hand-made, every kind of cell")
        << "handmade_rich.xlsx" << QStringList{"Название", "", "Цена", "1.0", "Код"}
        << QList<QStringList>{{"s:Кеды белые & co", "-", "n:3.0", "b:True", "s:xy"},
                              {"-", "s:#DIV/0!", "n:1.5e-07", "b:False"},
                              {"n:12.0"}};
}

void WorkbookReaderTest::readsFixture() {
    QFETCH(QString, file);
    QFETCH(QStringList, headers);
    QFETCH(QList<QStringList>, rows);
    const SheetTable table = read_first_sheet(excel_fixture(file));
    QVERIFY(table.header_found);
    QCOMPARE(table.headers, headers);
    QList<QStringList> read;
    for (const SheetRow& row : table.data_rows) {
        read << describe(row);
    }
    QCOMPARE(read, rows);
}

// XFD is the last column of the format: X=24, F=6, D=4 give 24*676 + 6*26 + 4 = 16384. The next
// one, XFE, belongs to the refusals below.
void WorkbookReaderTest::largestReferenceIsRead() {
    const SheetTable table = read_first_sheet(excel_fixture("largest_cell_reference.xlsx"));
    QCOMPARE(table.headers, QStringList{"Название"});
    // The size comes first because front() on an empty vector is undefined; a failed QCOMPARE
    // leaves the function.
    QCOMPARE(table.data_rows.size(), size_t{1});
    const SheetRow& row = table.data_rows.front();
    QCOMPARE(row.size(), size_t{16384});
    QCOMPARE(describe(row.back()), "n:7.0");
    // The cells before the only filled one are present in the row as absent values, so a cell's
    // index is its column number less one.
    QCOMPARE(describe(row.front()), "-");
}

void WorkbookReaderTest::readsSheetLargerThanItsWindow() {
    // the benchmark's workbook: 5,000 rows give a sheet of about 2.8 MB, read in 1 MiB windows
    // whose edges fall inside tags and texts
    const TempFolder folder;
    const QString path = folder.file("large.xlsx");
    QProcess python;
    // Needs python3 on the PATH. The arguments go as a list without a shell, so blanks in the path
    // do no harm.
    python.start("python3", {excel_fixture("../../../bench/make_bench_workbook.py"), path, "5000"});
    // False means that the script did not start or ran longer than a minute. The exit code below
    // has a meaning only after this.
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    const SheetTable table = read_first_sheet(path);
    QCOMPARE(table.headers.size(), 16);
    QCOMPARE(table.headers.front(), "Артикул");
    QCOMPARE(table.data_rows.size(), size_t{5000});
    // The first, a middle and the last row. For 1234 the cells are A-001234, 1234 % 50 + 1 = 35.0,
    // 46 followed by eleven digits as 4600000001234, and 101234.0. A slip at the edge of a window
    // would shift or damage some of them.
    for (const int number : {0, 1234, 4999}) {
        const QStringList cells = describe(table.data_rows[static_cast<size_t>(number)]);
        QCOMPARE(cells.size(), 16);
        QCOMPARE(cells[0], QString("s:A-%1").arg(number, 6, 10, QChar('0')));
        QCOMPARE(cells[7], QString("n:%1.0").arg(number % 50 + 1));
        QCOMPARE(cells[13], QString("s:46%1").arg(number, 11, 10, QChar('0')));
        QCOMPARE(cells[14], QString("n:%1.0").arg(100000 + number));
    }
}

// The message column holds a part of the expected text, not all of it, so wording around it may
// change freely.
void WorkbookReaderTest::refusesBrokenOrHostile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a zip") << "damaged_not_zip.xlsx"
                               << "not a readable zip archive";
    QTest::newRow("truncated") << "damaged_truncated.xlsx"
                               << "not a readable zip archive";
    QTest::newRow("sheet cut off") << "damaged_truncated_sheet.xlsx"
                                   << "ends before its elements are closed";
    QTest::newRow("zip without workbook") << "damaged_no_workbook.xlsx"
                                          << "has no workbook part";
    QTest::newRow("missing file") << "no_such_file.xlsx"
                                  << "not a readable zip archive";
    QTest::newRow("legacy, not a workbook") << "damaged_not_xls.xls"
                                            << "";
    QTest::newRow("legacy, missing file") << "no_such_file.xls"
                                          << "";
    QTest::newRow("document type, entity bomb") << "hostile_doctype.xlsx"
                                                << "document type declaration";
    QTest::newRow("undefined entity") << "hostile_undefined_entity.xlsx"
                                      << "undefined entity";
    // The format ends at row 1048576. A number this large must be refused before anything is sized
    // by it.
    QTest::newRow("row beyond the sheet") << "hostile_row_number.xlsx"
                                          << "row number outside the sheet: 999999999";
    QTest::newRow("column beyond the sheet") << "hostile_cell_reference.xlsx"
                                             << "cell reference outside the sheet: XFE2";
    QTest::newRow("missing shared string") << "missing_shared_string.xlsx"
                                           << "shared string that does not exist";
    QTest::newRow("unsupported format") << "lo_products.csv"
                                        << "unsupported workbook format";
}

void WorkbookReaderTest::refusesBrokenOrHostile() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    // Only WorkbookError counts as a refusal; an exception of another type leaves the slot and
    // fails the test.
    try {
        read_first_sheet(excel_fixture(file));
        QFAIL("the file was read");
    } catch (const WorkbookError& error) {
        const QString text = QString::fromUtf8(error.what());
        QVERIFY2(!text.isEmpty(), "an error without text");
        QVERIFY2(text.contains(message), qPrintable(text));
    }
}

// The two rows reach the budget by different ways: one file states its size openly, the other
// understates it, so the excess shows only while unpacking. 8388797 is 8 MiB (8388608) and 189
// bytes more.
void WorkbookReaderTest::zipBombStopsAtTheBudget_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("declared size over budget") << "bomb.xlsx"
                                               << "declares 8388797 bytes, more than a workbook";
    QTest::newRow("declared size a lie") << "bomb_lying_sizes.xlsx"
                                         << "unpacks to more than a workbook may hold";
}

void WorkbookReaderTest::zipBombStopsAtTheBudget() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    // the sheet unpacks to 8 MiB: over a budget of 1 MiB, within the default budget
    try {
        // 1 << 20 is 1048576 bytes, an eighth of what the sheet unpacks to.
        read_office_open_xml_first_sheet(excel_fixture(file), 1 << 20);
        QFAIL("the budget did not stop the reader");
    } catch (const WorkbookError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
    }
    // The same file read under the default budget shows that the small budget, and not some damage
    // in the file, caused the refusal above.
    QCOMPARE(read_office_open_xml_first_sheet(excel_fixture(file)).headers, QStringList{"Название"});
}

TALDOR_REGISTER_TEST(WorkbookReaderTest);
#include "workbook_reader_test.moc"
