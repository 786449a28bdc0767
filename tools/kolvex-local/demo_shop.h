#pragma once

#include "json_util.h"

namespace kolvex {

// A small clothing shop: units, nested groups, two stocks, partners, two price types, a few
// hundred items with barcodes, codes, colours, sizes, prices and price history, and open purchase
// documents. The same every time except for the dates, which lie before `now` (Unix seconds).
Json make_demo_state(long long now);

} // namespace kolvex
