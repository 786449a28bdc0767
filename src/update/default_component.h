#pragma once

#include "update/update_client.h"

namespace taldor::update {

// The update client of the real program. The TUF client joins here; until then the component
// reports itself unavailable, and both checks say so (the silent one stays quiet).
UpdateComponent make_default_update_component();

} // namespace taldor::update
