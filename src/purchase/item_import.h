#pragma once

#include "product_table/product_row.h"
#include "service/api_worker.h"

#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace taldor {

class ApiClient;

// The settings of the item import, read from [defaults] and the window's parsed settings.
struct ImportSettings {
    qint64 group_id = 1;
    qint64 unit_id = 1;
    qint64 vat_value_id = 2;
    bool add_group_suffix = false;
    QString comparation_value = QStringLiteral("Barcode");
    QString group_separator = QStringLiteral("/");
    QString barcode_separator = QStringLiteral(",");
    QString prepend_group_suffix; // trimmed
};

// What the import reads of one grid row, copied on the GUI thread. `row` is its position.
struct ImportRow {
    int row = 0;
    QString name;
    QString articul;
    QString barcode;
    QString color;
    QString size;
    QString group;
    QString unit_label;
    QString icps;
    QString code;
    QString item_id;
};

std::vector<ImportRow> import_rows_snapshot(const std::vector<ProductRowData>& rows);

// The entries of one pass: `entries` in row order, each with the group path to send before
// the batch number is added (`base_group_paths`, same positions), and the row of each `index`.
struct ImportPass {
    std::vector<nlohmann::ordered_json> entries;
    std::vector<QString> base_group_paths;
    std::map<std::string, int> rows_by_index;
};

// Builds the import entries for `target_rows` (positions in `rows`, in order); rows with an ID,
// without a name or without a barcode are skipped. `suffix` is the date suffix of the pass.
// `rows_by_index` gives positions in `rows`.
ImportPass build_import_payloads(const std::vector<ImportRow>& rows, const QString& suffix,
                                 bool add_group_suffix, const QString& group_separator,
                                 const QString& barcode_separator, const std::vector<int>& target_rows);

// The date suffix of a pass: "MMDD" of `date`, "{prefix}_MMDD" with a prefix; empty when the
// switch is off.
QString group_suffix(bool add_group_suffix, const QString& prefix, const QDate& date);

// "{base} — {percent}% ({done}/{total})", or `base` alone when total is 0 or less.
QString import_progress_text(const QString& base, qint64 processed, qint64 total);

// The IDs one batch assigned: (row position, ID text).
using AssignedIds = std::vector<std::pair<int, QString>>;

// Imports the rows without an ID in batches of 249 and passes repeated while they make
// progress. Runs on a worker thread: it touches only `rows` (a copy) and the client. After
// each answered batch `on_ids` receives the IDs it assigned (the caller writes them into the
// grid on the GUI thread). A failing request ends the run with its error (ApiError); IDs
// reported before stay reported. Today's date comes from the clock seam (common/clock.h).
void import_and_match_until_ids(ApiClient& api, std::vector<ImportRow> rows, const ImportSettings& settings,
                                const std::function<void(const AssignedIds&)>& on_ids,
                                const ProgressCallback& progress = ProgressCallback());

} // namespace taldor
