/*
 * Turns a document header into the request body that creates a purchase document, and the
 * service's answer into either an ID or a warning to show. Neither function contacts the service
 * itself.
 */
#include "purchase/purchase_document.h"

#include "purchase/service_json.h"

namespace taldor {

nlohmann::ordered_json purchase_document_body(const PurchaseDocumentHeader& header) {
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys sent.
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["date"] = header.date;
    body["partner_id"] = header.partner_id;
    body["stock_id"] = header.stock_id;
    body["currency_id"] = header.currency_id;
    body["price_type_id"] = header.price_type_id;
    body["vat_calculation_type"] = header.vat_calculation_type;
    body["attached_user_id"] = header.attached_user_id;
    return body;
}

NewDocumentId read_new_document_id(const nlohmann::json& answer) {
    const nlohmann::json* ok = present_member(answer, "ok");
    const nlohmann::json* result = present_member(answer, "result");
    // `ok` has to be the boolean true: a missing `ok`, 1 or "true" ends here as an unexpected
    // answer.
    if (ok == nullptr || !ok->is_boolean() || !ok->get<bool>() || result == nullptr || !result->is_object()) {
        return {std::nullopt,
                QStringLiteral("Неожиданный ответ сервера при создании документа поступления.")};
    }
    const nlohmann::json* new_id = present_member(*result, "new_id");
    if (new_id == nullptr) {
        return {std::nullopt, QStringLiteral("Сервер не вернул идентификатор документа.")};
    }
    // The one path with an empty warning; callers test `id`, not the text.
    if (const std::optional<qint64> id = json_integer(*new_id)) {
        return {id, QString()};
    }
    return {std::nullopt, QStringLiteral("Некорректный идентификатор документа: %1").arg(json_text(*new_id))};
}

} // namespace taldor
