// Fills the product grid with N rows through replace_with_dicts and prints how long loading,
// painting, reading back and one edit take, and the memory used. Prints figures only; runs on
// the offscreen platform unless another one is asked for.
//
//   table_bench [N ...]        default: 1000 10000 50000
#include "process_memory.h"
#include "product_table/mass_update.h"
#include "product_table/product_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using taldor::ProductTable;
using json = nlohmann::ordered_json;

namespace {

// Rows as a whole-season import brings them: every text column filled, varied numbers.
std::vector<json> make_rows(int count) {
    // The two lists have lengths 5 and 6, so the pairs of color and size repeat only after 30
    // rows, just as the model number in the name changes.
    static const char* const colors[] = {"черный", "белый", "красный", "синий", "зелёный"};
    static const char* const sizes[] = {"XS", "S", "M", "L", "XL", "XXL"};
    std::vector<json> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        rows.push_back(json{
            {"articul", "ART-" + number},
            {"name", "Платье летнее модель " + std::to_string(i / 30)},
            {"description", "Хлопок 100%, партия " + std::to_string(i / 1000)},
            {"group", "Одежда/Женская/Платья"},
            {"color", colors[i % 5]},
            {"size", sizes[i % 6]},
            {"unit_name", "шт"},
            {"unit_id", 1},
            {"quantity", 1 + i % 7},
            {"cost", 100.0 + (i % 250) * 1.37},
            {"margin_percent", 35},
            {"price", 135.0 + (i % 250) * 1.85},
            {"barcode", std::to_string(4600000000000LL + i)},
            {"code", number},
            {"icps", ""},
            {"id", i % 3 == 0 ? json(number) : json("")},
        });
    }
    return rows;
}

double elapsed_ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

std::string kib_text(const std::optional<taldor::bench::MemoryFigures>& memory, bool peak) {
    if (!memory) {
        return "n/a";
    }
    // `peak` chooses between the highest and the present resident size; KiB become MiB.
    const double mib = static_cast<double>(peak ? memory->peak_kib : memory->resident_kib) / 1024.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", mib);
    return text;
}

void run(int count) {
    QElapsedTimer timer;
    timer.start();
    // These dictionaries live until the end of the function, so each memory figure below includes
    // them.
    std::vector<json> rows = make_rows(count);
    const double build_ms = elapsed_ms(timer);

    auto table = std::make_unique<ProductTable>();
    table->set_default_margin(30);
    table->apply_default_margin_to_blank_rows();
    table->configure_numeric_precision(0, 2);
    table->set_unit_options({{QStringLiteral("шт"), 1}, {QStringLiteral("кг"), 2}}, 1);
    table->resize(1600, 900);
    table->show();
    // Lets the still empty window appear first, so the work of showing it falls outside the load
    // and paint times.
    QApplication::processEvents();

    // The peak is restarted before the first reading, once the table is set up and shown. The
    // later peak then covers loading, painting and scrolling, but not the building of the input.
    const bool peak_reset = taldor::bench::reset_peak_memory();
    const auto before = taldor::bench::process_memory();

    timer.restart();
    table->replace_with_dicts(rows);
    const double load_ms = elapsed_ms(timer);

    timer.restart();
    // Handles the events that loading left behind; the grab that follows renders the widget into a
    // pixmap, so painting is done before the clock is read.
    QApplication::processEvents();
    (void)table->grab();
    const double paint_ms = elapsed_ms(timer);

    timer.restart();
    table->scrollToBottom();
    (void)table->grab();
    const double scroll_ms = elapsed_ms(timer);
    // Taken before the rows are read back, so that second set of dictionaries is not part of the
    // peak.
    const auto loaded = taldor::bench::process_memory();

    timer.restart();
    const std::vector<json> back = table->rows_as_dicts();
    const double read_ms = elapsed_ms(timer);

    timer.restart();
    // Edits the last row, so the table must not be empty; main passes only positive counts.
    table->set_number(table->rowCount() - 1, taldor::COL_QTY, 3); // recalculation and totals
    const double edit_ms = elapsed_ms(timer);

    timer.restart();
    // Runs on the same table after the single edit, so its input already holds the changed
    // quantity.
    table->_apply_mass_update(taldor::COL_COST, taldor::MassUpdateMode::AddPercent, 10.0, QString());
    const double mass_ms = elapsed_ms(timer);

    std::printf("%7d  %9.1f  %9.1f  %9.1f  %9.1f  %10.1f  %8.2f  %9.1f  %12s  %14s%s\n", count, build_ms,
                load_ms, paint_ms, scroll_ms, read_ms, edit_ms, mass_ms, kib_text(before, false).c_str(),
                kib_text(loaded, true).c_str(), peak_reset ? "" : " (peak since start)");
    // Shows each line as soon as its size is done, since the larger ones can take a while, and
    // puts it out ahead of the error message below.
    std::fflush(stdout);
    // Checks that both the load and the reading back kept every row; a mismatch ends the whole
    // program, skipping the remaining counts.
    if (table->rowCount() != count || back.size() != static_cast<size_t>(count)) {
        std::fprintf(stderr, "unexpected row count %d\n", table->rowCount());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication is constructed, because Qt picks its platform plugin there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        // atoi gives 0 for text that is not a number, so such arguments are dropped along with
        // zero and negative ones: "500 abc -3" leaves just 500.
        const int count = std::atoi(argv[i]);
        if (count > 0) {
            counts.push_back(count);
        }
    }
    if (counts.empty()) {
        counts = {1000, 10000, 50000};
    }
    std::printf("Product grid filled through replace_with_dicts (times in ms)\n");
    std::printf(
        "input: building the row dictionaries; load: replace_with_dicts; paint: first paint; scroll: to\n"
        "the last row and paint; read back: rows_as_dicts; edit: one quantity with totals; mass: +10%%\n"
        "on every cost through the set-value update (prices follow the mark-up). RSS before\n"
        "holds the input dictionaries; peak at load is the highest RSS up to the end of scroll.\n");
    std::printf("%7s  %9s  %9s  %9s  %9s  %10s  %8s  %9s  %12s  %14s\n", "rows", "input", "load", "paint",
                "scroll", "read back", "edit", "mass", "RSS before", "peak at load");
    // Every count gets a new table and new input rows, both freed when run() returns.
    for (int count : counts) {
        run(count);
    }
    return 0;
}
