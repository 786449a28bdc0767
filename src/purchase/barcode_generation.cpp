#include "purchase/barcode_generation.h"

namespace taldor {} // namespace taldor
