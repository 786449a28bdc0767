#include "purchase/multi_values.h"

namespace taldor {} // namespace taldor
