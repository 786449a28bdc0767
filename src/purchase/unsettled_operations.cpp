/*
 * Keeps a list of operations, grouped by document, in a JSON file. Nothing is cached between
 * calls: looking up, adding and settling each load the file anew, and the last two write the whole
 * list back through save. Rows are matched to stored entries by item ID alone, whichever document
 * an entry belongs to. A missing file and an empty list mean the same, so saving an empty list
 * removes the file.
 */
#include "purchase/unsettled_operations.h"

#include "common/json_nesting.h"
#include "common/logging.h"
#include "common/safe_save.h"
#include "purchase/service_json.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

namespace taldor {

namespace {

// The item IDs of the rows that would become operations.
QSet<qint64> items_to_send(const std::vector<OperationRow>& rows) {
    QSet<qint64> items;
    for (const OperationRow& row : rows) {
        const std::optional<qint64> item = operation_item_id(row.item_id);
        // A row without a usable item ID, or with a quantity of 0 or less, adds nothing. Several
        // rows of one item leave a single ID in the set.
        if (item && row.quantity > 0.0) {
            items.insert(*item);
        }
    }
    return items;
}

// Flattens the file's documents into one entry per operation, each carrying its document's ID.
// Broken structure or a missing ID throws, so the caller gets the complete list or none of it.
std::vector<UnsettledOperation> unsettled_entries_of(const nlohmann::json& file) {
    std::vector<UnsettledOperation> entries;
    const nlohmann::json* documents = present_member(file, "documents");
    if (documents == nullptr || !documents->is_array()) {
        throw std::runtime_error("no \"documents\" list");
    }
    for (const nlohmann::json& document : *documents) {
        // A missing ID becomes null, which json_integer refuses. If the document is no object,
        // value throws by itself, and load catches that as well.
        const std::optional<qint64> document_id =
            json_integer(document.value("document_id", nlohmann::json()));
        const nlohmann::json* operations = present_member(document, "operations");
        if (!document_id || operations == nullptr || !operations->is_array()) {
            throw std::runtime_error("a document without its ID or operations");
        }
        for (const nlohmann::json& operation : *operations) {
            UnsettledOperation entry;
            entry.document_id = *document_id;
            const std::optional<qint64> item_id = json_integer(operation.value("item_id", nlohmann::json()));
            if (!item_id) {
                throw std::runtime_error("an operation without its item ID");
            }
            entry.item_id = *item_id;
            // Unlike the IDs, the amounts are optional: missing, null or unreadable ones count as
            // 0, while the text "2.5" is read as 2.5.
            entry.quantity = json_number(operation.value("quantity", nlohmann::json(0))).value_or(0.0);
            entry.cost = json_number(operation.value("cost", nlohmann::json(0))).value_or(0.0);
            entry.price = json_number(operation.value("price", nlohmann::json(0))).value_or(0.0);
            entries.push_back(entry);
        }
    }
    return entries;
}

QByteArray file_text(const std::vector<UnsettledOperation>& entries) {
    // The map is sorted by ID, so order separately keeps the sequence in which documents first
    // appear. Entries for documents 9, 4 and 9 give the order 9, 4, with both operations of 9 in
    // the first group.
    std::map<qint64, nlohmann::ordered_json> by_document;
    std::vector<qint64> order;
    for (const UnsettledOperation& entry : entries) {
        if (by_document.find(entry.document_id) == by_document.end()) {
            order.push_back(entry.document_id);
            by_document[entry.document_id] = nlohmann::ordered_json::array();
        }
        nlohmann::ordered_json operation = nlohmann::ordered_json::object();
        operation["item_id"] = entry.item_id;
        operation["quantity"] = entry.quantity;
        operation["cost"] = entry.cost;
        operation["price"] = entry.price;
        by_document[entry.document_id].push_back(std::move(operation));
    }
    nlohmann::ordered_json documents = nlohmann::ordered_json::array();
    for (qint64 document_id : order) {
        nlohmann::ordered_json document = nlohmann::ordered_json::object();
        document["document_id"] = document_id;
        // Moving out of the map is fine because order holds each ID once, so no list is taken
        // twice.
        document["operations"] = std::move(by_document[document_id]);
        documents.push_back(std::move(document));
    }
    nlohmann::ordered_json file = nlohmann::ordered_json::object();
    file["documents"] = std::move(documents);
    return QByteArray::fromStdString(file.dump(2) + "\n");
}

} // namespace

UnsettledOperations::UnsettledOperations(QString path) : m_path(std::move(path)) {}

QString UnsettledOperations::path_in(const QString& base_dir) {
    return QDir(base_dir).filePath(QStringLiteral("unsettled_operations.json"));
}

std::vector<UnsettledOperation> UnsettledOperations::load() const {
    QFile file(m_path);
    if (!file.exists()) {
        return {};
    }
    try {
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        const std::string text = file.readAll().toStdString();
        // Checked before parsing, so text nested too deeply doesn't reach the parser.
        if (const std::string too_deep = json_nesting_error(text); !too_deep.empty()) {
            throw std::runtime_error(too_deep);
        }
        return unsettled_entries_of(nlohmann::json::parse(text));
    } catch (const std::exception& error) {
        log().warning(
            QStringLiteral("Не удалось прочитать %1: %2").arg(m_path, QString::fromUtf8(error.what())));
        // One bad entry has the same effect as an unreadable file: a warning in the log and an
        // empty list.
        return {};
    }
}

std::vector<UnsettledOperation> UnsettledOperations::matching(const std::vector<OperationRow>& rows) const {
    const QSet<qint64> items = items_to_send(rows);
    std::vector<UnsettledOperation> found;
    for (const UnsettledOperation& entry : load()) {
        if (items.contains(entry.item_id)) {
            found.push_back(entry);
        }
    }
    return found;
}

QString UnsettledOperations::add(qint64 document_id, const std::vector<OperationRow>& rows) const {
    // Starts from the stored entries because save replaces the whole file; the new ones go after
    // them, and an item already listed is added again.
    std::vector<UnsettledOperation> entries = load();
    for (const OperationRow& row : rows) {
        const std::optional<qint64> item = operation_item_id(row.item_id);
        if (item) {
            entries.push_back({document_id, *item, row.quantity, row.cost, row.price});
        }
    }
    return save(entries);
}

QString UnsettledOperations::settle(const std::vector<OperationRow>& rows) const {
    const QSet<qint64> items = items_to_send(rows);
    std::vector<UnsettledOperation> entries = load();
    // Drops the entries of these items under every document, not just one. remove_if only moves
    // the kept entries to the front in their old order; the erase below cuts off the leftover
    // tail, which would otherwise be saved too.
    const auto kept_end =
        std::remove_if(entries.begin(), entries.end(),
                       [&items](const UnsettledOperation& entry) { return items.contains(entry.item_id); });
    entries.erase(kept_end, entries.end());
    return save(entries);
}

QString UnsettledOperations::save(const std::vector<UnsettledOperation>& entries) const {
    if (entries.empty()) {
        // Having no file to remove counts as success. Empty text reports success here, and a
        // failed removal gives the message to show.
        if (QFile::exists(m_path) && !QFile::remove(m_path)) {
            return QStringLiteral("не удалось удалить %1").arg(m_path);
        }
        return {};
    }
    return save_file_atomically(m_path, file_text(entries));
}

} // namespace taldor
