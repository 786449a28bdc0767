/*
 * Carries out a price change in three requests that depend on each other: the first returns the
 * document's ID, the second files the old and new price under that ID, and the third performs the
 * document. The first two steps throw when the request fails or the answer is refused. The last
 * one turns both cases into a returned text, so callers must look at its result.
 */
#include "purchase/set_price_document.h"

#include "common/error_text.h"
#include "purchase/service_json.h"
#include "service/api_client.h"

#include <optional>

namespace taldor {

namespace {

[[noreturn]] void refuse(const char* text) {
    throw SetPriceError(text);
}

// An answer of the operation and perform steps: an object whose `ok` is absent, null or true.
bool accepted(const nlohmann::json& answer) {
    if (!answer.is_object()) {
        return false;
    }
    const nlohmann::json* ok = present_member(answer, "ok");
    return ok == nullptr || (ok->is_boolean() && ok->get<bool>());
}

} // namespace

nlohmann::ordered_json set_price_document_body(qint64 price_type_id) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["price_type_id"] = price_type_id;
    return body;
}

qint64 create_set_price_document(ApiClient& api, qint64 price_type_id) {
    const nlohmann::json answer =
        api.post_json("/v1/DocSetPrice/Add", set_price_document_body(price_type_id));
    const nlohmann::json* ok = present_member(answer, "ok");
    const nlohmann::json* result = present_member(answer, "result");
    // Stricter than accepted: here `ok` must be present and true, since the ID is read from this
    // answer. An answer that is no object fails too, because present_member gives nullptr for it.
    if (ok == nullptr || !ok->is_boolean() || !ok->get<bool>() || result == nullptr || !result->is_object()) {
        refuse("Неожиданный ответ при создании документа установки цен");
    }
    const nlohmann::json* new_id = filled_member(*result, "new_id");
    if (new_id == nullptr) {
        refuse("Сервер не вернул идентификатор документа установки цен");
    }
    const std::optional<qint64> id = json_integer(*new_id);
    if (!id) {
        refuse("Некорректный идентификатор документа установки цен");
    }
    // filled_member has already refused the number 0, but the text "0" counts as filled and turns
    // into 0 only in json_integer.
    if (*id == 0) {
        refuse("Сервер не вернул идентификатор документа установки цен");
    }
    return *id;
}

nlohmann::ordered_json set_price_operation_body(qint64 document_id, qint64 item_id, double old_price,
                                                double new_price) {
    nlohmann::ordered_json operation = nlohmann::ordered_json::object();
    operation["document_id"] = document_id;
    operation["item_id"] = item_id;
    operation["base_value"] = old_price;
    operation["new_value"] = new_price;
    // array() makes the result an array even with a single element, where a bare brace list could
    // be taken as a copy of the object.
    return nlohmann::ordered_json::array({operation});
}

void add_set_price_operation(ApiClient& api, qint64 document_id, qint64 item_id, double old_price,
                             double new_price) {
    const nlohmann::json answer = api.post_json(
        "/v1/SetPriceOperation/Add", set_price_operation_body(document_id, item_id, old_price, new_price));
    if (!accepted(answer)) {
        refuse("Не удалось добавить операцию установки цены");
    }
}

QString perform_set_price_document(ApiClient& api, qint64 document_id) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["id"] = document_id;
    nlohmann::json answer;
    try {
        answer = api.post_json("/v1/DocSetPrice/Perform", body);
    } catch (...) {
        // Catches everything, so a failed request ends as a warning text and not as an exception,
        // unlike in the earlier steps.
        return QStringLiteral("Ошибка проведения документа: %1").arg(error_text(std::current_exception()));
    }
    return accepted(answer) ? QString() : QStringLiteral("Не удалось провести документ установки цен.");
}

} // namespace taldor
