#pragma once

#include "purchase/purchase_context.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace taldor {

// Finding catalogue items in the service: the row lookup that fills a row of the product
// table when a barcode or a code is entered, and the two-step search the set-price and print
// dialogs use. Every service call runs behind a busy dialog; the row lookup shows every
// outcome to the user itself.
class ItemLookup {
public:
    explicit ItemLookup(PurchaseContext context);

    // A barcode was entered in `row`: asks "/v1/Item/GetExt" for the first item matching the
    // text in the selected stock and writes barcode, name, description, articul, last purchase
    // cost and the ID into the row.
    void on_barcode_entered(int row, const QString& barcode);
    // A code was entered in `row`: as above, writing the code instead of the barcode, the
    // item's primary barcode when the row has none, and its selling price.
    // After either lookup the grid has the keyboard again; when the item was found, the next
    // row's barcode cell (if there is a next row) becomes current with its editor open, else
    // the looked-up row stays current.
    void on_code_entered(int row, const QString& code_value);

    // The extended entry of the item whose barcode (or, with `by_code`, code) is `value`:
    // "/v1/Item/Search" for its ID, then "/v1/Item/GetExt" for the entry. None when nothing
    // was found. A failed call is passed on as its own error; nothing is shown.
    std::optional<nlohmann::json> search_item_info(const QString& value, bool by_code);

private:
    PurchaseContext m_context;
};

// The body of "/v1/Item/GetExt" that searches one item by text.
nlohmann::ordered_json item_search_body(qint64 price_type_id, qint64 stock_id, const QString& text);

// The primary barcode of an item map: the first of `barcodes` when that is a sequence (none
// when it is empty), otherwise `barcode`.
QString primary_barcode(const nlohmann::json& item);

} // namespace taldor
