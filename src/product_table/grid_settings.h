#pragma once

namespace taldor {

// The largest mark-up in percent that the grid keeps; larger values are clamped to it.
inline constexpr double MAX_MARGIN_PERCENT = 1000.0;

// What the row arithmetic needs to know besides the row itself: the decimals of quantities
// and of money values (0 ... 4) and the mark-up given to new and blank rows.
struct GridSettings {
    int qty_decimals = 0;
    int cost_price_decimals = 0;
    double default_margin_percent = 0.0;

    friend bool operator==(const GridSettings&, const GridSettings&) = default;
};

} // namespace taldor
