#pragma once

#include "endpoints.h"

#include <functional>
#include <string>
#include <variant>

namespace kolvex {

// The steps that the endpoints of purchase and set-price documents share: creating a document,
// adding operations to documents and performing a document.

// "…/Add" of a document: `build` makes the document under the next ID of the shop's list
// `list`, which gets it; answers its new_id.
Answer add_document(Shop& shop, const char* list, const std::function<Json(long long id)>& build);

// An operation that passed its check: the document it goes to and what is stored there.
struct AcceptedOperation {
    Json* document = nullptr;
    Json stored;
};
// Checks the operation at `position` (from 1): its accepted form, or the text of the refusal.
using OperationCheck =
    std::function<std::variant<AcceptedOperation, std::string>(const Json& operation, size_t position)>;
// How an accepted operation joins its document's operations: as it is, or with an "id" one
// above the largest there.
enum class OperationIds { Kept, Numbered };

// "…Operation/Add": at most MAX_OPERATIONS operations (see operations_of). Every operation is
// checked before any is stored, so a bad one adds nothing. Answers row_affected.
Answer add_operations(const Json& body, const OperationCheck& check, OperationIds ids);

// "…/Perform": the document `id` of the body, in the shop's list `list`, must exist and not be
// performed yet; `perform` does its work, then it is marked performed. Answers id and performed.
Answer perform_document(Shop& shop, const Json& body, const char* list,
                        const std::function<void(Json& document, long long id)>& perform);

} // namespace kolvex
