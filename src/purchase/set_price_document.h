#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace taldor {

class ApiClient;

// The set-price document of one price change: created, given one operation (old price to new
// price) and performed. Every step sends one request through the client and may run on a
// worker thread. A request that fails passes its own error on (ApiError); an answer that does
// not do what the step needs throws SetPriceError with the text to show.

class SetPriceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body of "/v1/DocSetPrice/Add": {"price_type_id": price type}.
nlohmann::ordered_json set_price_document_body(qint64 price_type_id);

// Creates the document and gives its ID, the `new_id` of the answer's `result`.
qint64 create_set_price_document(ApiClient& api, qint64 price_type_id);

// The body of "/v1/SetPriceOperation/Add": an array of one operation with `document_id`,
// `item_id`, `base_value` (the old price) and `new_value` (the new price); IDs as whole
// numbers, prices as floating numbers.
nlohmann::ordered_json set_price_operation_body(qint64 document_id, qint64 item_id, double old_price,
                                                double new_price);

// Adds the operation; an answer that is an object without `ok` counts as success.
void add_set_price_operation(ApiClient& api, qint64 document_id, qint64 item_id, double old_price,
                             double new_price);

// Performs the document. A failure is not an error of the price change: it gives the warning
// to show ("Ошибка проведения документа: {error}" for a failed request, "Не удалось провести
// документ установки цен." for a refusal); empty text when the document was performed.
QString perform_set_price_document(ApiClient& api, qint64 document_id);

} // namespace taldor
