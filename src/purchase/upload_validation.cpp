#include "purchase/upload_validation.h"

namespace taldor {} // namespace taldor
