/*
 * Takes a document from its creation, through the operations added to it, to being performed, in
 * whichever shop list the caller names. Endpoint code passes in the part that differs as a
 * function, while the lookups, limits, refusals and answers are handled here. Documents are
 * changed in place through pointers into the shop's lists, so a check or perform function must not
 * add or remove documents.
 */
#include "document_steps.h"

#include <algorithm>

namespace kolvex {

Answer add_document(Shop& shop, const char* list, const std::function<Json(long long id)>& build) {
    const long long id = shop.next_id(list);
    shop.list(list).push_back(build(id));
    Json result = Json::object();
    result["new_id"] = id;
    return ok_answer(result);
}

Answer add_operations(const Json& body, const OperationCheck& check, OperationIds ids) {
    const Json* operations = operations_of(body);
    if (!operations) {
        return refusal("Expected an array of operations");
    }
    if (operations->size() > MAX_OPERATIONS) {
        return refusal("At most 249 operations per request");
    }
    std::vector<AcceptedOperation> accepted;
    size_t position = 0;
    for (const Json& operation : *operations) {
        ++position;
        auto checked = check(operation, position);
        if (const std::string* error = std::get_if<std::string>(&checked)) {
            return refusal(*error);
        }
        accepted.push_back(std::move(std::get<AcceptedOperation>(checked)));
    }
    // Reached only when every operation has passed, so the pointers taken during the checks must
    // still be valid here.
    for (auto& [document, stored] : accepted) {
        Json& list = (*document)["operations"];
        if (ids == OperationIds::Numbered) {
            // Existing IDs 1 and 4 give 5, and an empty list gives 1. The scan runs anew for each
            // operation, so two for the same document get 5 and 6.
            long long next = 1;
            for (const Json& existing : list) {
                next = std::max(next, as_integer(existing.value("id", Json(0))).value_or(0) + 1);
            }
            stored["id"] = next;
        }
        list.push_back(stored);
    }
    Json result = Json::object();
    result["row_affected"] = accepted.size();
    return ok_answer(result);
}

Answer perform_document(Shop& shop, const Json& body, const char* list,
                        const std::function<void(Json& document, long long id)>& perform) {
    const std::optional<long long> id = as_integer(body.is_object() ? body.value("id", Json()) : Json());
    Json* document = id ? shop.find(list, *id) : nullptr;
    if (!document) {
        return refusal("Unknown document id");
    }
    if ((*document)["performed"] == Json(true)) {
        return refusal("Document is already performed");
    }
    // The mark comes after the work: if `perform` throws, the document stays unperformed.
    perform(*document, *id);
    (*document)["performed"] = true;
    Json result = Json::object();
    result["id"] = *id;
    result["performed"] = true;
    return ok_answer(result);
}

} // namespace kolvex
