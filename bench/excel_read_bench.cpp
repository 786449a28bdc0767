// Reads a 50,000 x 16 product workbook (shared strings) and prints how long read_first_sheet
// takes against python3-openpyxl's read-only mode reading every cell of the same file in the
// same run, the ratio, the XML pass alone with this program's scanner, expat and
// QXmlStreamReader on the unpacked sheet, and the build of the row dictionaries for a typical
// 8-column mapping. Prints figures only.
//
// The first half of exchange_bench [rows] (default: 50000).
// Needs Debian's /usr/bin/python3 with python3-openpyxl; the workbook is written by
// bench/make_bench_workbook.py (found through $TALDOR_SOURCE_DIR or beside the build folder).
#include "exchange/excel_import.h"
#include "exchange/workbook_reader.h"
#include "exchange/xlsx_package.h"
#include "exchange/xml_part.h"
#include "exchange/zip_archive.h"
#include "process_memory.h"
#include "product_table/columns.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <expat.h>
#include <functional>

using namespace taldor;

namespace {

constexpr const char* PYTHON = "/usr/bin/python3";

const char* const OPENPYXL_READ = R"(
import sys, time
from openpyxl import load_workbook
start = time.perf_counter()
book = load_workbook(sys.argv[1], read_only=True)
cells = 0
for row in book.worksheets[0].iter_rows(values_only=True):
    for value in row:
        cells += value is not None
book.close()
print(time.perf_counter() - start, cells)
)";

// The environment variable wins when it is not empty. Otherwise the sources are taken to lie two
// levels above the program: one in /src/build/bench gives /src/build/bench/../.., which is /src.
QString source_dir() {
    const QString root = qEnvironmentVariable("TALDOR_SOURCE_DIR");
    return root.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../..") : root;
}

// Allows 30 seconds for the start and ten minutes for the run, and takes a non-zero exit code as
// failure. Standard error goes straight to the terminal, so Python's own messages are seen there;
// standard output is held in the process object until it is copied to `output`, which may be null
// when the caller has no use for it.
bool run_python(const QStringList& arguments, QByteArray* output) {
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QString::fromLatin1(PYTHON), arguments);
    if (!python.waitForStarted(30000) || !python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "python3 failed: %s\n", qPrintable(python.errorString()));
        return false;
    }
    if (output != nullptr) {
        *output = python.readAllStandardOutput();
    }
    return true;
}

// The best of `runs` timings of `work`, in milliseconds.
double best_ms(int runs, const std::function<void()>& work) {
    // Larger than any real timing, so the first run replaces it; with no runs at all this value
    // would be returned as it is.
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Does next to nothing for each event, so the time measured with it is nearly all the scanner's.
// The counts only grow, so one handler serves one pass.
class CountingHandler : public XmlHandler {
public:
    void start_tag(std::string_view, std::string_view, bool) override { ++elements; }
    void end_tag(std::string_view) override {}
    void text(std::string_view raw, bool) override { characters += raw.size(); }
    long elements = 0;
    std::size_t characters = 0;
};

long expat_pass(const std::string& xml) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    long elements = 0;
    // The callbacks are plain function pointers and cannot capture, so the counter reaches them
    // through the user data pointer.
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(
        parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(data); },
        [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
    // The whole sheet goes in as one final piece, marked by the last argument. The length is
    // passed as an int, so the XML has to stay below 2 GiB.
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok ? elements : -1;
}

long qt_pass(const std::string& xml) {
    // fromRawData wraps the bytes without copying them, so `xml` must outlive the reader.
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    long elements = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            ++elements;
        }
    }
    return reader.hasError() ? -1 : elements;
}

void print_xml_pass(const QString& path) {
    ZipArchive archive(path);
    const WorkbookParts parts = locate_workbook_parts(archive);
    std::string xml;
    // Unpacked once and kept in memory, so the three parsers below read the same bytes and no
    // unzipping enters their times.
    const double inflate_ms = best_ms(1, [&] { xml = archive.read_all(parts.first_sheet); });
    std::printf("sheet XML: %.1f MB, unpacking %.0f ms\n", static_cast<double>(xml.size()) / 1e6, inflate_ms);
    long elements = 0;
    const double scanner_ms = best_ms(3, [&] {
        // Made anew in each of the three runs; a shared handler would end with three times the
        // element count.
        CountingHandler handler;
        scan_xml_bytes(xml, handler);
        elements = handler.elements;
    });
    long expat_elements = 0;
    const double expat_ms = best_ms(3, [&] { expat_elements = expat_pass(xml); });
    long qt_elements = 0;
    const double qt_ms = best_ms(1, [&] { qt_elements = qt_pass(xml); });
    std::printf("XML pass, elements counted: scanner %.0f ms (%ld), expat %.0f ms (%ld), QXmlStreamReader "
                "%.0f ms (%ld)\n",
                scanner_ms, elements, expat_ms, expat_elements, qt_ms, qt_elements);
}

} // namespace

int run_excel_read_bench(int rows) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("products.xlsx"));
    const QString generator = QDir(source_dir()).filePath(QStringLiteral("bench/make_bench_workbook.py"));
    // Without the workbook there is nothing to measure, so this ends the run with status 1. A
    // failure of the openpyxl run further down only leaves out its two lines.
    if (!run_python({generator, path, QString::number(rows)}, nullptr)) {
        return 1;
    }
    std::printf("workbook: %d rows x 16 columns, shared strings, %.1f MB\n", rows,
                static_cast<double>(QFileInfo(path).size()) / 1e6);

    SheetTable table;
    // Where the platform allows it, the peak now starts from the present size and so belongs to
    // the three reads. From the second read on, the previous table is still held while the next
    // one is built.
    bench::reset_peak_memory();
    const double ours_ms = best_ms(3, [&] { table = read_first_sheet(path); });
    const auto memory = bench::process_memory();
    std::printf("read_first_sheet: %.0f ms (best of 3), %zu data rows, peak %lld KiB\n", ours_ms,
                table.data_rows.size(), memory ? memory->peak_kib : -1LL);

    QByteArray python_output;
    if (run_python({QStringLiteral("-c"), QString::fromLatin1(OPENPYXL_READ), path}, &python_output)) {
        // The script prints seconds, a space and the cell count: "2.5 800000" becomes 2500 ms and
        // 800000 cells. The count is trimmed because print ends the line with a newline.
        const double python_ms = python_output.split(' ').value(0).toDouble() * 1000.0;
        std::printf("openpyxl read-only: %.0f ms (%s cells)\n", python_ms,
                    python_output.split(' ').value(1).trimmed().constData());
        std::printf("ratio openpyxl / ours: %.1fx (target >= 10x)\n", python_ms / ours_ms);
    }

    print_xml_pass(path);

    // Артикул, Название, Группа, Ед. изм., Кол-во, Стоимость, Цена, Штрихкод
    const std::map<int, int> mapping{{0, COL_ARTICUL}, {1, COL_NAME}, {3, COL_GROUP},  {6, COL_UNIT},
                                     {7, COL_QTY},     {8, COL_COST}, {10, COL_PRICE}, {13, COL_BARCODE}};
    const GridSettings settings{0, 2, 30.0};
    std::size_t dicts = 0;
    const double build_ms = best_ms(3, [&] { dicts = excel_row_dicts(table, mapping, settings).size(); });
    std::printf("excel_row_dicts, 8 columns: %.0f ms for %zu rows\n", build_ms, dicts);
    // The sum of the two best times, not a separate run of both steps together.
    std::printf("read and build: %.0f ms\n", ours_ms + build_ms);
    return 0;
}
