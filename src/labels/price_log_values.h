#pragma once

#include <optional>

namespace taldor {

// The current and the previous price of an item's price history (whole numbers); either may
// be unknown.
struct PriceLogValues {
    std::optional<double> current;
    std::optional<double> previous;
};

} // namespace taldor
