// Saving and loading the JSON table file and writing the Excel workbook for N rows, each beside
// the same work done by Python in the same run: json.dump(indent=2, ensure_ascii=False) and
// json.load of the same file, and openpyxl's write-only mode on the same rows. Prints figures
// and their ratios; asserts nothing about time.
//
// The second half of exchange_bench [N] (default: 50000).
#include "exchange/excel_export.h"
#include "exchange/table_file.h"
#include "process_memory.h"
#include "product_table/columns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace taldor;

namespace {

constexpr int RUNS = 5;
constexpr int BOOK_RUNS = 3;
constexpr int PYTHON_BOOK_RUNS = 1; // openpyxl takes tens of seconds for 50,000 rows

// Python's side: loads the table file, dumps it again and writes the workbook with openpyxl,
// each timed by Python itself; prints the figures as JSON.
const char* const PYTHON_SIDE = R"(
import json, sys, time
source, dumped, book_path, columns_text = sys.argv[1:5]
runs, book_runs = int(sys.argv[5]), int(sys.argv[6])
columns = json.loads(columns_text)

def best(work, runs=runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = work()
        times.append((time.perf_counter() - start) * 1000.0)
    return min(times), result

def load():
    with open(source, encoding='utf-8') as f:
        return json.load(f)

def dump():
    with open(dumped, 'w', encoding='utf-8') as f:
        json.dump(rows, f, indent=2, ensure_ascii=False)

load_ms, rows = best(load)
dump_ms, _ = best(dump)
with open(source, 'rb') as a, open(dumped, 'rb') as b:
    same_bytes = a.read() == b.read()

def cell(row, keys):
    value = None
    for key in keys:
        value = row.get(key)
        if value not in (None, ''):
            return value
    first = row.get(keys[0])
    return '' if first is None else first

def write_book():
    import openpyxl
    from openpyxl.utils import get_column_letter
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet('Товары')
    sheet.freeze_panes = 'A2'
    for index, (header, keys) in enumerate(columns, start=1):
        longest = len(header)
        for row in rows:
            longest = max(longest, min(len(str(cell(row, keys))), 60))
        sheet.column_dimensions[get_column_letter(index)].width = longest + 2
    sheet.append([header for header, _ in columns])
    for row in rows:
        sheet.append([cell(row, keys) for _, keys in columns])
    book.save(book_path)

try:
    import openpyxl
    xlsx_ms, _ = best(write_book, book_runs)
except ImportError:
    xlsx_ms = None
print(json.dumps({'load_ms': load_ms, 'dump_ms': dump_ms, 'xlsx_ms': xlsx_ms, 'same_bytes': same_bytes}))
)";

// The dictionary keys each exported column reads, for Python's side.
const char* const COLUMN_KEYS[] = {"articul",
                                   "name",
                                   "description",
                                   "group",
                                   "color",
                                   "size",
                                   "unit_label,unit_name",
                                   "quantity",
                                   "cost",
                                   "last_purchase_cost",
                                   "margin_percent",
                                   "price",
                                   "cost_amount",
                                   "price_amount",
                                   "barcode",
                                   "code",
                                   "icps",
                                   "id"};

double elapsed_ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The shortest of RUNS runs of `work`, in milliseconds.
double best_ms(const std::function<void()>& work, int runs = RUNS) {
    // The first run replaces this value whatever it is; with no runs the result stays 0.0, which
    // print_line treats as no figure.
    double best = 0.0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double ms = elapsed_ms(timer);
        best = run == 0 ? ms : std::min(best, ms);
    }
    return best;
}

// Rows as a season's receipt brings them: every text column filled, money rounded to kopecks.
std::vector<ProductRowData> make_rows(int count) {
    static const char* const colors[] = {"черный", "белый", "красный", "синий", "зелёный"};
    static const char* const sizes[] = {"XS", "S", "M", "L", "XL", "XXL"};
    // All rows are created at once and then filled in place, so `count` must not be negative.
    std::vector<ProductRowData> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ProductRowData& row = rows[static_cast<std::size_t>(i)];
        row.articul = QStringLiteral("ART-%1").arg(i);
        row.name = QStringLiteral("Платье летнее модель %1").arg(i / 30);
        row.description = QStringLiteral("Хлопок 100%, партия %1").arg(i / 1000);
        row.group = QStringLiteral("Одежда/Женская/Платья");
        row.color = QString::fromUtf8(colors[i % 5]);
        row.size = QString::fromUtf8(sizes[i % 6]);
        row.unit_label = QStringLiteral("шт");
        row.unit_id = 796;
        row.quantity = 1 + i % 7;
        // Scaling by 100, rounding and dividing back leaves two decimals. The cost starts at
        // 100.00 and repeats after 250 rows.
        row.cost = std::round((100.0 + (i % 250) * 1.37) * 100.0) / 100.0;
        row.margin_percent = 35.0;
        // The 35 percent margin and the rounding in one step: a cost of 101.37 times 135 is
        // 13684.95, rounded to 13685, which gives a price of 136.85.
        row.price = std::round(row.cost * 135.0) / 100.0;
        // The amounts are plain products of the rounded values and are not rounded again: row 1
        // has quantity 2 and cost 101.37, so 202.74.
        row.cost_amount = row.quantity * row.cost;
        row.price_amount = row.quantity * row.price;
        // Text with a decimal comma, unlike the numeric fields around it, and filled in every
        // fourth row only: row 4 gets "94,00", row 5 an empty string.
        row.last_purchase_cost = i % 4 == 0 ? QStringLiteral("%1,00").arg(90 + i % 50) : QString();
        row.barcode = QString::number(4600000000000LL + i);
        row.code = QString::number(i);
        row.item_id = i % 3 == 0 ? QString::number(100000 + i) : QString();
    }
    return rows;
}

std::string columns_for_python(const std::vector<ExportColumn>& columns) {
    // Builds a list of [header, [keys]] pairs, the shape the Python side unpacks in its loops over
    // `columns`.
    nlohmann::json list = nlohmann::json::array();
    for (const ExportColumn& column : columns) {
        nlohmann::json keys = nlohmann::json::array();
        // The column number is the index into COLUMN_KEYS, so that table has to keep the order of
        // the grid's columns. An entry may name several keys: "unit_label,unit_name" becomes two,
        // and Python's cell() takes the first one that is neither missing nor empty.
        for (const QString& key : QString::fromUtf8(COLUMN_KEYS[column.column]).split(u',')) {
            keys.push_back(key.toStdString());
        }
        list.push_back({column.header.toStdString(), keys});
    }
    return list.dump();
}

QString python_program() {
    const QString system_python = QStringLiteral("/usr/bin/python3");
    // Without an executable at the fixed path, the bare name leaves the search to PATH.
    return QFileInfo(system_python).isExecutable() ? system_python : QStringLiteral("python3");
}

// The arguments follow the script text, so Python sees them from sys.argv[1] on. Returns a JSON
// null when Python does not start, does not end within 30 minutes or exits with an error;
// run_exchange_write_bench turns that null into its exit status.
nlohmann::json run_python_side(const QStringList& arguments) {
    QProcess python;
    python.start(python_program(),
                 QStringList{QStringLiteral("-c"), QString::fromUtf8(PYTHON_SIDE)} + arguments);
    if (!python.waitForStarted(30000) || !python.waitForFinished(30 * 60 * 1000) || python.exitCode() != 0) {
        std::fprintf(stderr, "python3 failed: %s\n", python.readAllStandardError().constData());
        return nullptr;
    }
    const QByteArray output = python.readAllStandardOutput();
    // The last argument switches exceptions off: output that is not JSON gives a discarded value,
    // which is not an object, so figure() answers 0.0 for it.
    return nlohmann::json::parse(output.constData(), output.constData() + output.size(), nullptr, false);
}

double figure(const nlohmann::json& figures, const char* key) {
    // The key is checked before it is read because operator[] on a constant object requires it to
    // exist. A null figure, such as xlsx_ms when openpyxl cannot be imported, also becomes 0.0.
    return figures.is_object() && figures.contains(key) && figures[key].is_number()
               ? figures[key].get<double>()
               : 0.0;
}

void print_line(const char* task, double ours_ms, double python_ms, double target) {
    // The ratio tells how many times faster this program is: 100 ms against Python's 350 ms gives
    // 3.5, which meets a target of 3. When either time is missing the ratio is 0.0, and the line
    // ends in NOT MET.
    const double ratio = ours_ms > 0.0 && python_ms > 0.0 ? python_ms / ours_ms : 0.0;
    std::printf("%-34s %10.1f %10.1f %8.1fx %8.0fx  %s\n", task, ours_ms, python_ms, ratio, target,
                ratio >= target ? "met" : "NOT MET");
}

std::string mib_text(const std::optional<bench::MemoryFigures>& memory) {
    if (!memory) {
        return "n/a";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(memory->peak_kib) / 1024.0);
    return text;
}

} // namespace

int run_exchange_write_bench(int count) {
    const QTemporaryDir folder;
    const QString json_path = folder.filePath(QStringLiteral("table.json"));
    const QString python_json_path = folder.filePath(QStringLiteral("python.json"));
    const QString book_path = folder.filePath(QStringLiteral("table.xlsx"));
    const QString python_book_path = folder.filePath(QStringLiteral("python.xlsx"));
    const GridSettings settings{0, 2, 35.0};

    const std::vector<ProductRowData> rows = make_rows(count);
    const std::vector<ExportColumn> columns = excel_export_columns(HEADERS, {});

    // The order of the steps matters: the load below and the Python side both read the file that
    // this save leaves behind.
    const double save_ms = best_ms([&] { write_table_file(json_path, rows); });
    // Keeps the rows of the last load, both for the row count check at the end and as part of the
    // memory held while the workbook is written.
    std::vector<ProductRowData> loaded;
    const double load_ms = best_ms([&] { loaded = read_table_rows(json_path, settings); });
    const qint64 json_bytes = QFileInfo(json_path).size();

    // Done after the JSON steps so that their temporary memory does not count towards the
    // workbook's peak. When the platform refuses, the figure covers the time since the start and
    // is printed with a note saying so.
    const bool peak_reset = bench::reset_peak_memory();
    const double xlsx_ms = best_ms([&] { write_products_workbook(book_path, columns, rows); }, BOOK_RUNS);
    const auto xlsx_memory = bench::process_memory();
    const qint64 book_bytes = QFileInfo(book_path).size();

    // The order must match what the script takes from sys.argv: source, dumped copy, workbook
    // path, columns, then the two run counts. Python writes to its own paths, so the files
    // measured above stay untouched.
    const nlohmann::json python = run_python_side({json_path, python_json_path, python_book_path,
                                                   QString::fromStdString(columns_for_python(columns)),
                                                   QString::number(RUNS), QString::number(PYTHON_BOOK_RUNS)});

    std::printf(
        "JSON table file and Excel workbook, %d rows (best of %d runs; workbook: best of %d, openpyxl: %d)\n",
        count, RUNS, BOOK_RUNS, PYTHON_BOOK_RUNS);
    std::printf("table file %.1f MiB, workbook %.1f MiB; peak RSS while writing the workbook %s%s (the rows\n"
                "and the rows read back held meanwhile)\n",
                static_cast<double>(json_bytes) / 1048576.0, static_cast<double>(book_bytes) / 1048576.0,
                mib_text(xlsx_memory).c_str(), peak_reset ? "" : " (peak since start)");
    std::printf("%-34s %10s %10s %9s %9s\n", "task (ms)", "Taldor", "Python", "ratio", "target");
    // Python's dump writes the rows it loaded from our file, so both sides save the same data.
    print_line("JSON save (rows -> file)", save_ms, figure(python, "dump_ms"), 3.0);
    print_line("JSON load (file -> rows)", load_ms, figure(python, "load_ms"), 3.0);
    print_line("xlsx write (openpyxl write-only)", xlsx_ms, figure(python, "xlsx_ms"), 2.0);
    // value() throws on anything but an object, so a failed Python run has to be ruled out first;
    // it then counts as not identical.
    const bool same_bytes = python.is_object() && python.value("same_bytes", false);
    std::printf("Python's dump of the same rows is byte-identical to ours: %s\n", same_bytes ? "yes" : "NO");
    // Compares the number of rows only, not their content.
    if (loaded.size() != rows.size()) {
        std::fprintf(stderr, "read %zu rows of %zu\n", loaded.size(), rows.size());
        return 1;
    }
    // Missed targets and differing bytes are only printed; they do not change the status.
    return python.is_null() ? 1 : 0;
}
