/*
 * Imports product rows as items and collects the IDs the service gives them, in passes that repeat
 * while IDs keep coming. ImportRun works on its own copy of the rows: each pass picks the rows
 * still without an ID, build_import_payloads turns them into entries, and run_pass sends these in
 * batches. take_ids writes the answered IDs into the copy, which is what makes the next pass
 * smaller, and run_pass hands them to the caller's callback by grid row. A pass that brings no ID
 * ends the run, and a failing request leaves it by exception.
 */
#include "purchase/item_import.h"

#include "common/clock.h"
#include "purchase/multi_values.h"
#include "purchase/service_json.h"
#include "service/api_client.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

namespace taldor {

namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr size_t BATCH_SIZE = 249;
const std::string IMPORT_PATH = "/v1/Item/Import";

QString or_default(const QString& value, const QString& fallback) {
    return value.isEmpty() ? fallback : value;
}

QString group_separator_of(const QString& separator) {
    return or_default(separator, QStringLiteral("/"));
}

QString barcode_separator_of(const QString& separator) {
    return or_default(separator, QStringLiteral(","));
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// The group path of a row before the batch number: the group with "/" turned into the
// separator, followed by the separator and the suffix when there is one.
QString base_group_path(const QString& group_text, const QString& suffix, bool add_group_suffix,
                        const QString& separator) {
    QString group = group_text;
    if (separator != QLatin1String("/")) {
        // With separator ">" and suffix "0512", the group "Shoes/Boots" ends up as
        // "Shoes>Boots>0512".
        group.replace(QLatin1Char('/'), separator);
    }
    if (!add_group_suffix || suffix.isEmpty()) {
        return group;
    }
    if (group.isEmpty()) {
        return separator + suffix;
    }
    if (!group.endsWith(separator)) {
        group += separator;
    }
    return group + suffix;
}

// Positions of the rows that have a barcode and no ID, in order.
std::vector<int> outstanding_rows(const std::vector<ImportRow>& rows, const QString& barcode_separator) {
    std::vector<int> positions;
    for (size_t position = 0; position < rows.size(); ++position) {
        const ImportRow& row = rows[position];
        // An ID of blanks counts as no ID. Names are not checked here, so a row without a name
        // stays outstanding although build_import_payloads skips it.
        if (row.item_id.trimmed().isEmpty() &&
            !split_multi_values(row.barcode, barcode_separator).isEmpty()) {
            positions.push_back(static_cast<int>(position));
        }
    }
    return positions;
}

// The result entries of an import answer: a map whose `ok` is true or missing and whose `result`
// is a sequence; nullptr for anything else.
const nlohmann::json* import_results(const nlohmann::json& answer) {
    if (!answer.is_object()) {
        return nullptr;
    }
    const auto ok = answer.find("ok");
    // A present `ok` must be a JSON true; null, 1 or "true" reject the whole answer.
    if (ok != answer.end() && !(ok->is_boolean() && ok->get<bool>())) {
        return nullptr;
    }
    const auto result = answer.find("result");
    return result != answer.end() && result->is_array() ? &*result : nullptr;
}

// The ID a result entry gives: a number as its whole part, a text that reads as an integer as
// that integer, anything else as its text; none when it is missing, null or empty.
std::optional<QString> answered_item_id(const nlohmann::json& entry) {
    const nlohmann::json* value = present_member(entry, "item_id");
    if (value == nullptr) {
        return std::nullopt;
    }
    QString text;
    if (value->is_number_float()) {
        // 12.7 gives "12". Adding 0.0 turns a negative zero into a plain one, so -0.4 gives "0"
        // and not "-0".
        text = QString::number(std::trunc(value->get<double>()) + 0.0, 'f', 0);
    } else if (value->is_string()) {
        const std::optional<qint64> integer = json_integer(*value);
        text = integer ? QString::number(*integer) : json_text(*value);
    } else {
        text = json_text(*value);
    }
    // A blank ID must not pass: the row would still count as outstanding while run_pass saw
    // progress, and the passes could repeat without end.
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// The counters of a pass that the progress texts show.
struct PassProgress {
    int batches = 0;
    qint64 entries = 0;
    qint64 processed = 0;
};

// One run of the import over a copy of the rows.
class ImportRun {
public:
    ImportRun(ApiClient& api, std::vector<ImportRow> rows, const ImportSettings& settings,
              const std::function<void(const AssignedIds&)>& on_ids, const ProgressCallback& progress)
        : m_api(api), m_rows(std::move(rows)), m_settings(settings), m_on_ids(on_ids), m_progress(progress),
          m_group_separator(group_separator_of(settings.group_separator)),
          m_barcode_separator(barcode_separator_of(settings.barcode_separator)) {}

    // The loop ends because a pass is followed by another only when at least one of its rows got
    // an ID, so the outstanding list shrinks each time.
    void run() {
        std::vector<int> outstanding = outstanding_rows(m_rows, m_barcode_separator);
        if (outstanding.empty()) {
            m_progress(1, 1, QStringLiteral("Импорт товаров: все позиции уже имеют ID"));
            return;
        }
        while (!outstanding.empty()) {
            // Read again for each pass, so a run that goes past midnight uses the new date from
            // the next pass on.
            const QString suffix =
                group_suffix(m_settings.add_group_suffix, m_settings.prepend_group_suffix.trimmed(), today());
            const ImportPass pass =
                build_import_payloads(m_rows, suffix, m_settings.add_group_suffix, m_group_separator,
                                      m_barcode_separator, outstanding);
            // The pass is empty when, for example, the rows left over have no name. The empty
            // check comes first, so nothing is sent and the counters of the previous pass stay.
            if (pass.entries.empty() || !run_pass(pass, suffix)) {
                break;
            }
            outstanding = outstanding_rows(m_rows, m_barcode_separator);
        }
        // Without any pass the batch count is 0, and 1 of 1 is shown as finished. The counters are
        // those of the last pass, not of the whole run.
        const int total = m_last.batches > 0 ? m_last.batches : 1;
        m_progress(total, total,
                   import_progress_text(QStringLiteral("Импорт товаров завершён"), m_last.processed,
                                        m_last.entries));
    }

private:
    // Sends the batches of one pass; true when any row received an ID.
    bool run_pass(const ImportPass& pass, const QString& suffix) {
        const size_t count = pass.entries.size();
        // Rounds up: 500 entries make (500 + 248) / 249 = 3 batches, of 249, 249 and 2.
        m_last.batches = static_cast<int>(std::max<size_t>(1, (count + BATCH_SIZE - 1) / BATCH_SIZE));
        m_last.entries = static_cast<qint64>(count);
        m_last.processed = 0;
        m_progress(
            0, m_last.batches,
            import_progress_text(QStringLiteral("Импорт товаров: подготовка пакетов..."), 0, m_last.entries));
        bool assigned = false;
        for (size_t first = 0, number = 1; first < count; first += BATCH_SIZE, ++number) {
            const size_t end = std::min(count, first + BATCH_SIZE);
            const int batch = static_cast<int>(number);
            const QString base = QStringLiteral("Импорт товаров: пакет %1/%2").arg(batch).arg(m_last.batches);
            m_progress(std::min(batch - 1, m_last.batches), m_last.batches,
                       import_progress_text(base, m_last.processed, m_last.entries));
            const nlohmann::json answer =
                m_api.post_json(IMPORT_PATH, batch_body(pass, first, end, suffix, batch));
            const AssignedIds ids = take_ids(pass, first, end, answer);
            assigned = assigned || !ids.empty();
            // Called for an answer without IDs too, then with an empty list.
            if (m_on_ids) {
                m_on_ids(ids);
            }
            // Counts the entries sent, whether or not they got an ID.
            m_last.processed = std::min(m_last.processed + static_cast<qint64>(end - first), m_last.entries);
            m_progress(std::min(batch, m_last.batches), m_last.batches,
                       import_progress_text(base, m_last.processed, m_last.entries));
        }
        return assigned;
    }

    OrderedJson batch_body(const ImportPass& pass, size_t first, size_t end, const QString& suffix,
                           int batch) const {
        OrderedJson data = OrderedJson::array();
        for (size_t position = first; position < end; ++position) {
            OrderedJson entry = pass.entries[position];
            // "Shoes/0512" in batch 2 is sent as "Shoes/0512-2". The number starts at 1 again in
            // each pass, and without a suffix the path stays as built.
            if (m_settings.add_group_suffix && !suffix.isEmpty()) {
                const QString& path = pass.base_group_paths[position];
                entry["group_path"] =
                    utf8((path.isEmpty() ? suffix : path) + QStringLiteral("-%1").arg(batch));
            }
            data.push_back(std::move(entry));
        }
        OrderedJson body = OrderedJson::object();
        body["comparation_value"] = utf8(m_settings.comparation_value);
        body["group_separator"] = utf8(m_group_separator);
        body["barcode_separator"] = utf8(m_barcode_separator);
        body["group_id"] = m_settings.group_id;
        body["unit_id"] = m_settings.unit_id;
        body["vat_value_id"] = m_settings.vat_value_id;
        body["data"] = std::move(data);
        return body;
    }

    // Writes the IDs of one answered batch into the copy and gives them with their grid rows.
    AssignedIds take_ids(const ImportPass& pass, size_t first, size_t end, const nlohmann::json& answer) {
        AssignedIds ids;
        const nlohmann::json* results = import_results(answer);
        // An unusable answer gives no IDs instead of an error; its rows stay outstanding and can
        // go into a later pass.
        if (results == nullptr) {
            return ids;
        }
        for (size_t position = first; position < end; ++position) {
            // Results are matched by position first: entry 249 of the pass, counted from 0, is
            // slot 0 of the second batch's answer. A short answer leaves the last entries without
            // an ID.
            const size_t slot = position - first;
            if (slot >= results->size() || !(*results)[slot].is_object()) {
                continue;
            }
            const nlohmann::json& result = (*results)[slot];
            int target = pass.rows_by_index.at(pass.entries[position].at("index").get<std::string>());
            const QString index = member_text(result, "index");
            if (!index.isEmpty()) {
                // An echoed index wins over the position, so a reordered answer still reaches the
                // right rows; an unknown index leaves the match by position in place.
                const auto known = pass.rows_by_index.find(utf8(index));
                if (known != pass.rows_by_index.end()) {
                    target = known->second;
                }
            }
            if (const std::optional<QString> id = answered_item_id(result)) {
                // The target is a position in the copy, whereas the caller gets `row.row`, the
                // position in the grid.
                ImportRow& row = m_rows[static_cast<size_t>(target)];
                row.item_id = *id;
                ids.emplace_back(row.row, *id);
            }
        }
        return ids;
    }

    ApiClient& m_api;
    std::vector<ImportRow> m_rows;
    // This and the two callbacks refer to the arguments of import_and_match_until_ids, which
    // outlive the run.
    const ImportSettings& m_settings;
    const std::function<void(const AssignedIds&)>& m_on_ids;
    const ProgressCallback& m_progress;
    QString m_group_separator;
    QString m_barcode_separator;
    // Set anew by each run_pass and read by run for the closing text.
    PassProgress m_last;
};

} // namespace

std::vector<ImportRow> import_rows_snapshot(const std::vector<ProductRowData>& rows) {
    std::vector<ImportRow> snapshot;
    snapshot.reserve(rows.size());
    for (size_t position = 0; position < rows.size(); ++position) {
        const ProductRowData& row = rows[position];
        // The values follow the member order of ImportRow. All members but the first are QString,
        // so swapping two values would still compile and mix up the fields.
        snapshot.push_back(ImportRow{static_cast<int>(position), row.name, row.articul, row.barcode,
                                     row.color, row.size, row.group, row.unit_label, row.icps, row.code,
                                     row.item_id});
    }
    return snapshot;
}

ImportPass build_import_payloads(const std::vector<ImportRow>& rows, const QString& suffix,
                                 bool add_group_suffix, const QString& group_separator,
                                 const QString& barcode_separator, const std::vector<int>& target_rows) {
    const QString separator = group_separator_of(group_separator);
    const QString barcode_joint = barcode_separator_of(barcode_separator);
    ImportPass pass;
    for (int position : target_rows) {
        if (position < 0 || static_cast<size_t>(position) >= rows.size()) {
            continue;
        }
        const ImportRow& row = rows[static_cast<size_t>(position)];
        if (!row.item_id.trimmed().isEmpty() || row.name.isEmpty() || row.barcode.isEmpty()) {
            continue;
        }
        const QStringList barcodes = split_multi_values(row.barcode, barcode_separator);
        // The text is not empty, but it may still split into no barcode at all.
        if (barcodes.isEmpty()) {
            continue;
        }
        const QString group_path = base_group_path(row.group, suffix, add_group_suffix, separator);
        // A fresh index of 32 hex digits per entry and pass, by which take_ids finds the row
        // again.
        const std::string index = utf8(QUuid::createUuid().toString(QUuid::Id128));
        OrderedJson entry = OrderedJson::object();
        entry["name"] = utf8(row.name);
        entry["articul"] = utf8(row.articul);
        entry["barcodes"] = utf8(barcodes.join(barcode_joint));
        entry["color_name"] = utf8(row.color);
        entry["size_name"] = utf8(row.size);
        entry["group_path"] = utf8(group_path);
        entry["unit_name"] = utf8(row.unit_label);
        // Left out when empty, as is `code` below; the other fields are sent even as empty texts.
        if (!row.icps.isEmpty()) {
            entry["icps"] = utf8(row.icps);
        }
        if (!row.code.isEmpty()) {
            entry["code"] = utf8(row.code);
        }
        entry["index"] = index;
        // The three containers grow together: take_ids needs a row for the index of each entry,
        // and batch_body reads the path at the entry's position.
        pass.entries.push_back(std::move(entry));
        pass.base_group_paths.push_back(group_path);
        pass.rows_by_index[index] = position;
    }
    return pass;
}

QString group_suffix(bool add_group_suffix, const QString& prefix, const QDate& date) {
    if (!add_group_suffix) {
        return {};
    }
    const QString digits = date.toString(QStringLiteral("MMdd"));
    // On 12 May the prefix "new" gives "new_0512", and a blank prefix gives "0512".
    const QString trimmed = prefix.trimmed();
    return trimmed.isEmpty() ? digits : trimmed + QLatin1Char('_') + digits;
}

QString import_progress_text(const QString& base, qint64 processed, qint64 total) {
    if (total <= 0) {
        return base;
    }
    // 249 of 500 is 49.8 and shows as 50%; the halves 12.5 and 37.5 show as 12% and 38%.
    const qint64 done = std::clamp<qint64>(processed, 0, total);
    // nearbyint rounds halves to the even neighbour (the default rounding mode).
    const auto percent =
        static_cast<qint64>(std::nearbyint(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
    // All texts go in with one arg call, so a "%2" inside `base` is not taken for a placeholder.
    return QStringLiteral("%1 — %2% (%3/%4)")
        .arg(base, QString::number(percent), QString::number(done), QString::number(total));
}

void import_and_match_until_ids(ApiClient& api, std::vector<ImportRow> rows, const ImportSettings& settings,
                                const std::function<void(const AssignedIds&)>& on_ids,
                                const ProgressCallback& progress) {
    ImportRun(api, std::move(rows), settings, on_ids, progress).run();
}

} // namespace taldor
