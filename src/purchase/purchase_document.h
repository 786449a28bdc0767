#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace taldor {

// The header of a new purchase document.
struct PurchaseDocumentHeader {
    qint64 date = 0; // seconds since the Unix epoch
    qint64 partner_id = 1;
    qint64 stock_id = 0;
    qint64 currency_id = 1;
    qint64 price_type_id = 1;
    qint64 vat_calculation_type = 1;
    qint64 attached_user_id = 1;
};

// The body of "/v1/DocPurchase/Add", keys in the service's order.
nlohmann::ordered_json purchase_document_body(const PurchaseDocumentHeader& header);

// The new document's ID from the answer of "/v1/DocPurchase/Add", or the warning to show when
// the answer does not give one.
struct NewDocumentId {
    std::optional<qint64> id;
    QString warning;
};
NewDocumentId read_new_document_id(const nlohmann::json& answer);

} // namespace taldor
