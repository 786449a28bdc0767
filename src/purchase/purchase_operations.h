#pragma once

#include "product_table/grid_settings.h"
#include "product_table/product_row.h"
#include "service/api_worker.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace taldor {

class ApiClient;

// What an operation reads of one grid row, copied on the GUI thread (cost and price rounded
// as the grid reads them). `row` is its position.
struct OperationRow {
    int row = 0;
    QString item_id;
    double quantity = 0.0;
    double cost = 0.0;
    double price = 0.0;
};

std::vector<OperationRow> operation_rows_snapshot(const std::vector<ProductRowData>& rows,
                                                  const GridSettings& settings);

// An item ID text read as a number and cut to its whole part ("812" and "812.0" give 812);
// none when it does not read as a number or lies beyond the integers.
std::optional<qint64> operation_item_id(const QString& text);

// True when some row has an ID that reads as a number and a quantity above 0.
bool has_operation_rows(const std::vector<OperationRow>& rows);

struct AddOperationsResult {
    qint64 total_added = 0;
    QStringList add_errors;     // one entry per failed batch
    QList<int> rows_in_ops;     // rows that became operations, in table order
    QList<int> rows_successful; // rows of the accepted batches, in table order
    // Rows of batches whose answer was lost and whose fate the document's amount could not tell:
    // they may already be in the document. In table order; their batches also have an entry in
    // add_errors.
    QList<int> rows_unsettled;
};

// Adds one purchase operation per row with an ID and a positive quantity to `document_id`, in
// batches of 249 ("/v1/PurchaseOperation/Add"). A batch whose primary form the service refuses
// with a 4xx status is sent once more in the fallback form; any other failure is recorded and
// the batch is not sent again (the service may have added it). When a batch's answer was lost
// (connection broken or timed out, 5xx, body not JSON), the document's amount, read before the
// first batch and again right after that batch, tells before the next batch is sent whether it
// holds the batch: then it counts as accepted; when the amount cannot tell, its rows go to
// `rows_unsettled`. Never throws for a failed batch. Worker thread: touches only `rows` and
// the client.
AddOperationsResult add_purchase_operations(ApiClient& api, const std::vector<OperationRow>& rows,
                                            qint64 document_id,
                                            const ProgressCallback& progress = ProgressCallback());

} // namespace taldor
