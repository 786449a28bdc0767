/*
 * Builds the envelopes that handlers answer with, finds the operations in a request body and
 * gathers the endpoints of each area into one table.
 */
#include "endpoints.h"

namespace kolvex {

Answer ok_answer(Json result) {
    return Answer{200, ok_envelope(std::move(result))};
}

Answer refusal(const std::string& error) {
    return Answer{200, error_envelope(error)};
}

// The result points into `body`, so it must not be used after the body is gone.
const Json* operations_of(const Json& body) {
    if (body.is_array()) {
        return &body;
    }
    if (body.is_object() && body.contains("data") && body["data"].is_array()) {
        return &body["data"];
    }
    return nullptr;
}

EndpointTable make_endpoint_table() {
    EndpointTable table;
    add_reference_endpoints(table);
    add_item_endpoints(table);
    add_purchase_endpoints(table);
    add_price_endpoints(table);
    add_barcode_endpoints(table);
    return table;
}

} // namespace kolvex
