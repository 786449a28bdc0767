#include "exchange/table_file.h"

namespace taldor {} // namespace taldor
