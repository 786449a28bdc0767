#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace taldor {

class ApiClient;

struct BarcodeGenerationOutcome {
    std::vector<std::pair<int, QString>> generated; // (row, barcode) in the order received
    std::vector<std::pair<int, QString>> failed;    // (row, error) in the order recorded
};

// Asks the service for one EAN-13 code per row of `rows_to_fill` (row positions), in batches
// of 50 steps with one retry of the failed steps. Never throws for a failed request or answer:
// the rows concerned are recorded as failed. Worker thread: touches only the client.
BarcodeGenerationOutcome generate_barcodes(ApiClient& api, const std::vector<int>& rows_to_fill);

} // namespace taldor
