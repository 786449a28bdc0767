#include "purchase/purchase_document.h"

namespace taldor {} // namespace taldor
