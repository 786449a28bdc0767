#include "purchase/item_import.h"

namespace taldor {} // namespace taldor
