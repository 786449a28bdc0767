// The batch endpoint and the barcode generator it serves.
#include "endpoints.h"

#include <set>

namespace kolvex {

namespace {

Answer generate_ean13(Shop& shop, const Json&) {
    Json result = Json::object();
    result["value"] = shop.generate_ean13();
    return ok_answer(result);
}

// "Item/Search", "/Item/Search", "v1/Item/Search" and "/v1/Item/Search" all become
// "/v1/Item/Search", the form of the table's keys. The prefix tests come first, or a full path
// would get a second "/v1/".
std::string step_full_path(std::string path) {
    if (path.rfind("/v1/", 0) == 0) {
        return path;
    }
    if (path.rfind("v1/", 0) == 0) {
        return "/" + path;
    }
    while (!path.empty() && path.front() == '/') {
        path.erase(0, 1);
    }
    return "/v1/" + path;
}

Json step_answer(const Json& key, int status, Json response) {
    Json answer = Json::object();
    answer["key"] = key;
    answer["status"] = status;
    answer["response"] = std::move(response);
    return answer;
}

// Runs the steps in order on the same shop, so a later step sees what an earlier one changed. The
// batch itself answers ok even when steps fail; each step's outcome is in its own status.
Answer run_batch(const EndpointTable& table, const StepOverride& step_override, Shop& shop,
                 const Json& body) {
    if (!body.is_object() || !body.contains("requests") || !body["requests"].is_array()) {
        return refusal("requests must be an array");
    }
    const Json& steps = body["requests"];
    if (steps.size() > MAX_BATCH_STEPS) {
        return refusal("A batch may hold at most 50 requests");
    }
    // All keys are checked before any step runs, so a batch refused here has changed nothing.
    std::set<std::string> keys;
    for (const Json& step : steps) {
        if (!step.is_object() || !keys.insert(text_member(step, "key")).second) {
            return refusal("Every request needs an object with a unique key");
        }
    }
    const bool stop_on_error = body.value("stop_on_error", Json(false)) == Json(true);
    Json answers = Json::array();
    for (const Json& step : steps) {
        const Json key = step.value("key", Json());
        const std::string path = step_full_path(text_member(step, "path"));
        Json answer;
        // A scripted answer takes the place of the step: the handler is not called, and the answer
        // goes out in whatever shape it was given.
        if (step_override && step_override(path, key, answer)) {
            answers.push_back(answer);
        } else {
            const auto found = table.find(path);
            // A batch within a batch is answered like an unknown path, which rules out recursion.
            if (found == table.end() || path == "/v1/batch") {
                answer = step_answer(key, 404, error_envelope("Unknown path: " + text_member(step, "path")));
            } else {
                Answer result = found->second.handler(shop, step.value("payload", Json::object()));
                const bool ok = result.body.is_object() && result.body.value("ok", Json(false)) == Json(true);
                // Handlers refuse with status 200 and `ok` false, which becomes 400 here; a
                // handler status other than 200 is passed on as it is.
                const int status = result.status != 200 ? result.status : (ok ? 200 : 400);
                answer = step_answer(key, status, std::move(result.body));
            }
            answers.push_back(answer);
        }
        // Scripted answers may have any shape: an object without a status counts as 200, while a
        // non-object or a status that is no integer counts as 500.
        const Json status =
            answers.back().is_object() ? answers.back().value("status", Json(200)) : Json(500);
        // The failed step's answer is already in the list, so the answers end with it; the changes
        // of earlier steps stay.
        if (stop_on_error && as_integer(status).value_or(500) >= 300) {
            break;
        }
    }
    return ok_answer(answers);
}

} // namespace

void add_barcode_endpoints(EndpointTable& table) {
    table["/v1/Barcode/GenerateEan13"] = {generate_ean13, true};
}

void add_batch_endpoint(EndpointTable& table, StepOverride step_override) {
    // The table is searched when a step runs, so endpoints added to it after this call can be
    // reached too.
    const EndpointTable* steps = &table;
    table["/v1/batch"] = {[steps, step_override](Shop& shop, const Json& body) {
                              return run_batch(*steps, step_override, shop, body);
                          },
                          true};
}

} // namespace kolvex
