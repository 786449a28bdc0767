// prevalidate_table: the check before an upload, applied to the grid.
#include "purchase/upload_validation.h"

namespace taldor {} // namespace taldor
