#pragma once

#include "shop.h"

#include <functional>
#include <map>
#include <string>

namespace kolvex {

// What an endpoint answers: an HTTP status and the JSON body (normally the envelope).
struct Answer {
    int status = 200;
    Json body;
};

Answer ok_answer(Json result);
// A refusal of the service: status 200 with `ok` false, as the service answers bad requests.
Answer refusal(const std::string& error);

using Endpoint = std::function<Answer(Shop&, const Json& body)>;

struct EndpointInfo {
    Endpoint handler;
    bool changes_data = false;
};

// Keyed by the full path, "/v1/Unit/Get".
using EndpointTable = std::map<std::string, EndpointInfo>;

void add_reference_endpoints(EndpointTable& table);
void add_item_endpoints(EndpointTable& table);
void add_purchase_endpoints(EndpointTable& table);
void add_price_endpoints(EndpointTable& table);
void add_barcode_endpoints(EndpointTable& table);

// Lets the control API replace the answer of one batch step (a scripted fault); returns true
// and fills `step_answer` when it does.
using StepOverride = std::function<bool(const std::string& path, const Json& key, Json& step_answer)>;
// "/v1/batch": runs each step through `table` (which must outlive the endpoint).
void add_batch_endpoint(EndpointTable& table, StepOverride step_override);

// Every endpoint but the batch one, which needs the table's final place.
EndpointTable make_endpoint_table();

// Largest number of entries the service takes in one request.
constexpr size_t MAX_IMPORT_ENTRIES = 249;
constexpr size_t MAX_OPERATIONS = 249;
constexpr size_t MAX_EXT_IDS = 200;
constexpr size_t MAX_BATCH_STEPS = 50;

// The operations of an "…Operation/Add" body: the body itself when it is an array, else its
// member `data`. Empty when neither is an array.
const Json* operations_of(const Json& body);

} // namespace kolvex
