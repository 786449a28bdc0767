// Fills the product grid with N rows and prints what the autosave costs: the snapshot of the
// rows taken on the GUI thread, the write of that snapshot on the worker, and the whole save
// made at once when the window closes. Prints figures only; runs on the offscreen platform
// unless another one is asked for.
//
//   autosave_bench [N ...]        default: 1000 10000 50000
#include "bench_args.h"
#include "exchange/table_autosave.h"
#include "product_table/product_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using taldor::ProductTable;
using taldor::TableAutosave;

namespace {

std::vector<nlohmann::ordered_json> receipt_rows(int count) {
    std::vector<nlohmann::ordered_json> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        nlohmann::ordered_json row;
        row["articul"] = "R-" + std::to_string(i);
        row["name"] = "Ботинки зимние, размерный ряд " + std::to_string(i % 40);
        row["group"] = "Обувь/Мужская";
        row["quantity"] = 1 + i % 5;
        row["cost"] = 1000.0 + (i % 300) * 2.35;
        row["price"] = 1500.0 + (i % 300) * 3.1;
        row["barcode"] = std::to_string(4610000000000LL + i);
        rows.push_back(row);
    }
    return rows;
}

double elapsed_ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    taldor::bench::use_offscreen_platform_by_default();
    QApplication app(argc, argv);
    const std::vector<int> counts = taldor::bench::row_counts(argc, argv, {1000, 10000, 50000});
    QTemporaryDir folder;
    std::printf("%8s %14s %18s %16s %12s\n", "rows", "snapshot ms", "worker write ms", "close save ms",
                "file KiB");
    for (int count : counts) {
        ProductTable table;
        table.replace_with_dicts(receipt_rows(count));
        TableAutosave autosave(table, folder.filePath(QStringLiteral("autosave.json")));

        QElapsedTimer timer;
        timer.start();
        const auto snapshot = table.iterate_rows();
        const double snapshot_ms = elapsed_ms(timer);

        timer.restart();
        autosave.save_in_background();
        const double start_ms = elapsed_ms(timer);
        autosave.wait_for_write();
        const double write_ms = elapsed_ms(timer);

        timer.restart();
        autosave.save_now();
        const double close_ms = elapsed_ms(timer);
        const qint64 size = QFileInfo(autosave.path()).size();
        std::printf(
            "%8d %14.1f %18.1f %16.1f %12lld   (GUI thread blocked %.1f ms to start the write; %zu rows)\n",
            count, snapshot_ms, write_ms, close_ms, static_cast<long long>(size / 1024), start_ms,
            snapshot.size());
    }
    return 0;
}
