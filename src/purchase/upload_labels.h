#pragma once

#include "purchase/purchase_context.h"
#include "purchase/purchase_operations.h"

namespace taldor {

// The upload's label step, after operations were added: asks whether to print, fetches the
// items' codes, asks (or takes from the settings) how many labels per row and writes the
// price-tag file of the uploaded rows. Every outcome is shown; nothing is thrown. Fetched codes
// are also written into the rows' code cells.
void print_upload_labels(const PurchaseContext& context, const AddOperationsResult& result);

} // namespace taldor
