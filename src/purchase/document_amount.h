#pragma once

#include <QtGlobal>
#include <optional>

namespace taldor {

class ApiClient;

// The `amount` of open purchase document `document_id` as "/v1/DocPurchase/Get" gives it (the
// sum of its operations' quantity times cost). None when the request fails, the answer is not
// usable or does not list the document. Never throws. Worker thread: touches only the client.
std::optional<double> read_document_amount(ApiClient& api, qint64 document_id);

// Where an operations batch whose answer was lost ended up.
enum class BatchFate {
    InDocument, // the document grew by the batch's sum
    NotThere,   // the document did not change
    Unknown     // no amount, a sum too small to see, or a change that is neither
};

// Compares the document's amount before and after a batch whose answer was lost.
// `batch_sum`: the batch's quantity times cost; `operations`: how many operations the amounts
// span (each may be rounded to the cent by the service).
BatchFate judge_lost_batch(std::optional<double> before, std::optional<double> after, double batch_sum,
                           qsizetype operations);

} // namespace taldor
