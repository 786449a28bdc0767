#pragma once

#include <QString>
#include <optional>

namespace taldor {

// One row of the product grid.
struct ProductRowData {
    QString articul;
    QString name;
    QString description;
    QString group;
    QString color;
    QString size;
    QString unit_label;
    std::optional<int> unit_id;
    double quantity = 0.0;
    double cost = 0.0;
    QString last_purchase_cost; // already formatted by whoever sets it; never parsed
    double margin_percent = 0.0;
    double price = 0.0;
    double cost_amount = 0.0;
    double price_amount = 0.0;
    QString barcode; // may hold several barcodes joined by a comma, the first being the primary one
    QString code;
    QString icps;
    QString item_id; // empty while the service has no such item yet

    // Equal when all nineteen fields are equal; doubles compare by value (0.0 == -0.0).
    friend bool operator==(const ProductRowData&, const ProductRowData&) = default;

    ProductRowData clone() const { return *this; }
};

// The primary barcode of a barcode cell: the first of its comma-separated barcodes, trimmed.
inline QString primary_barcode_of_cell(const QString& barcode) {
    const QString text = barcode.trimmed();
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    return comma < 0 ? text : text.left(comma).trimmed();
}

} // namespace taldor
