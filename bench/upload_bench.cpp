// Uploads tables of new goods (no IDs: items are imported first) and of scanned goods (rows that
// carry their IDs) to a kolvex-local that enforces the service's rate limit, with the program's
// real rate limiter, and prints per upload the wall time, the requests sent and the floor the
// rate limit sets for that many requests (0.5 s between request starts, at most 50 starts in
// any 25 s). Then times the GUI-thread work of a 2,000-row upload without a service: the check,
// the row copies for the workers, writing the IDs and removing the uploaded rows.
//
//   upload_bench [N ...]        default: 600 2000
//
// Needs kolvex-local beside it (build/bin) or in $TALDOR_BIN_DIR. Takes a few minutes: before
// each upload it waits 25 s so that the rate window starts empty.
#include "app/main_window.h"
#include "common/ui_prompts.h"
#include "product_table/columns.h"
#include "product_table/product_table.h"
#include "purchase/item_import.h"
#include "purchase/purchase_operations.h"
#include "purchase/upload_validation.h"
#include "support/kolvex_local.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace taldor;
using json = nlohmann::ordered_json;

namespace {

constexpr double MIN_SPACING = 0.5;
constexpr int WINDOW_REQUESTS = 50;
constexpr double WINDOW_SECONDS = 25.0;

// Answers every question with Yes and every other box with OK, as a storekeeper in a hurry.
class YesResponder final : public PromptResponder {
public:
    PromptAnswer respond(const PromptRequest& request) override {
        PromptAnswer answer;
        answer.button = request.kind == PromptKind::Question ? QMessageBox::Yes : QMessageBox::Ok;
        answer.index = 0;
        answer.accepted = true;
        return answer;
    }
};

// The shortest time from the first to the last of `requests` starts under the rate limit.
double rate_limit_floor(int requests) {
    std::deque<double> starts;
    double last = 0.0;
    for (int index = 0; index < requests; ++index) {
        double start = index == 0 ? 0.0 : last + MIN_SPACING;
        if (static_cast<int>(starts.size()) == WINDOW_REQUESTS) {
            start = std::max(start, starts.front() + WINDOW_SECONDS);
            starts.pop_front();
        }
        starts.push_back(start);
        last = start;
    }
    return last;
}

std::vector<json> goods(int count, bool with_ids, const nlohmann::json& items) {
    std::vector<json> rows;
    for (int index = 0; index < count; ++index) {
        json row;
        row["name"] = "Товар " + std::to_string(index);
        row["barcode"] = std::to_string(4620000000000LL + index);
        row["group"] = "Приход/Партия";
        row["quantity"] = 1.0;
        row["cost"] = 100.0;
        row["price"] = 150.0;
        if (with_ids) {
            row["id"] = std::to_string(items.at(static_cast<size_t>(index)).at("id").get<long long>());
        }
        rows.push_back(row);
    }
    return rows;
}

double elapsed_seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double elapsed_ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Uploads one table through the window and prints its figures.
void bench_upload(const testing::KolvexLocal& service, const testing::TempFolder& folder, int count,
                  bool scanned) {
    const nlohmann::json state = service.state();
    std::vector<nlohmann::json> items;
    for (const nlohmann::json& item : state["items"]) {
        if (item.value("name", std::string()).rfind("Товар ", 0) == 0) {
            items.push_back(item);
        }
    }
    if (scanned && static_cast<int>(items.size()) < count) {
        std::printf("scanned %d: skipped, the service holds only %zu uploaded items\n", count, items.size());
        return;
    }
    MainWindow window(folder.file(QStringLiteral("config.ini")));
    window.test_view().table->replace_with_dicts(goods(count, scanned, nlohmann::json(items)));
    QThread::sleep(static_cast<unsigned long>(WINDOW_SECONDS)); // an empty rate window
    service.clear_journal();

    QElapsedTimer timer;
    timer.start();
    window.upload_to_kolvex();
    const double wall = elapsed_seconds(timer);

    const nlohmann::json journal = service.journal();
    const int requests = static_cast<int>(journal.size());
    int refused = 0;
    QStringList paths;
    for (const nlohmann::json& entry : journal) {
        refused += entry.value("status", 0) == 429 ? 1 : 0;
        paths.append(QString::fromStdString(entry.value("path", std::string())).section(u'/', 2));
    }
    // From the first request's start to the last one's, as the service saw them.
    const double span = requests > 1 ? journal.back().value("t", 0.0) - journal.front().value("t", 0.0) : 0.0;
    const double floor = rate_limit_floor(requests);
    std::printf("%-7s %5d rows: %6.2f s in all, %6.2f s first to last request; %3d requests (%d refused); "
                "floor %6.2f s; ratio %.3f in all, %.3f between requests; rows left %d\n",
                scanned ? "scanned" : "new", count, wall, span, requests, refused, floor,
                floor > 0.0 ? wall / floor : 0.0, floor > 0.0 ? span / floor : 0.0,
                window.test_view().table->rowCount());
    std::printf("        requests: %s\n", qPrintable(paths.join(QStringLiteral(", "))));
}

// The GUI thread's share of an upload of `count` rows, without service calls.
void bench_gui_thread(int count) {
    ProductTable table;
    table.replace_with_dicts(goods(count, false, nlohmann::json()));
    QElapsedTimer timer;

    timer.start();
    const QString problems = prevalidate_table(table, QStringLiteral("Barcode"));
    const double validation = elapsed_ms(timer);

    timer.restart();
    const std::vector<ImportRow> import_rows = import_rows_snapshot(table.iterate_rows());
    const double import_copy = elapsed_ms(timer);

    timer.restart();
    for (int row = 0; row < count; ++row) {
        table.set_text(row, COL_ID, QString::number(100000 + row));
    }
    const double ids = elapsed_ms(timer);

    timer.restart();
    const std::vector<OperationRow> operation_rows =
        operation_rows_snapshot(table.iterate_rows(), table.grid_settings());
    const double operations_copy = elapsed_ms(timer);

    QList<int> all_rows;
    for (int row = 0; row < count; ++row) {
        all_rows.append(row);
    }
    timer.restart();
    table.remove_rows(all_rows);
    const double removal = elapsed_ms(timer);

    std::printf(
        "GUI thread, %d rows: check %.1f ms, import copy %.1f ms, writing IDs %.1f ms, operations copy "
        "%.1f ms, removing rows %.1f ms; total %.1f ms (target < 100 ms)%s\n",
        count, validation, import_copy, ids, operations_copy, removal,
        validation + import_copy + ids + operations_copy + removal,
        problems.isEmpty() && import_rows.size() == static_cast<size_t>(count) &&
                operation_rows.size() == static_cast<size_t>(count)
            ? ""
            : "  (unexpected: the check or the copies disagree)");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::vector<int> counts;
    for (int index = 1; index < argc; ++index) {
        counts.push_back(std::atoi(argv[index]));
    }
    if (counts.empty()) {
        counts = {600, 2000};
    }

    YesResponder responder;
    install_prompt_responder(&responder);
    testing::KolvexLocalOptions options;
    options.extra_arguments = QStringList{QStringLiteral("--rate-limit"), QStringLiteral("--quiet")};
    testing::KolvexLocal service(options);
    if (!service.is_running()) {
        std::fprintf(stderr, "kolvex-local did not start: %s\n", qPrintable(service.error()));
        return 1;
    }
    testing::TempFolder folder;
    folder.write(QStringLiteral("config.ini"), "[api]\nkolvex_api = " + service.base_url().toUtf8() +
                                                   "\n\n[defaults]\nprice_type_id = 1\n\n[printing]\n"
                                                   "label_count_mode = by_qty\n");

    std::printf("upload to kolvex-local with the real rate limiter (floor: %.1f s between starts, at most %d "
                "starts in %.0f s)\n",
                MIN_SPACING, WINDOW_REQUESTS, WINDOW_SECONDS);
    for (const int count : counts) {
        service.reset();
        bench_upload(service, folder, count, false);
        bench_upload(service, folder, count, true);
    }
    bench_gui_thread(2000);
    install_prompt_responder(nullptr);
    return 0;
}
