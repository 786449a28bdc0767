#include "labels/label_file.h"

namespace taldor {} // namespace taldor
