#pragma once

#include "purchase/purchase_context.h"

namespace taldor {

// "Заполнить штрихкоды": asks the service for an EAN-13 code for every row whose barcode cell
// is empty and writes the codes into those cells; reports the rows that got none.
class BarcodeCommand {
public:
    explicit BarcodeCommand(PurchaseContext context);

    // Asks first; Yes runs generate_barcodes_for_empty.
    void on_generate_barcodes_requested();
    void generate_barcodes_for_empty();

private:
    PurchaseContext m_context;
};

} // namespace taldor
