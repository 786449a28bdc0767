#include "purchase/purchase_operations.h"

namespace taldor {} // namespace taldor
