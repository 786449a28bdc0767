#pragma once

#include "purchase/purchase_context.h"
#include "purchase/purchase_operations.h"

namespace taldor {

// The upload's label step, after operations were added: asks whether to print, fetches the
// items' codes, asks (or takes from the settings) how many labels per row and writes the
// price-tag file of the uploaded rows, at most MAX_LABEL_COPIES lines per row. Every outcome is
// shown; nothing is thrown: a failure inside the step has its own box ("Печать"), so that the
// upload's report still follows. Fetched codes are also written into the rows' code cells.
void print_upload_labels(const PurchaseContext& context, const AddOperationsResult& result);

} // namespace taldor
