#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace taldor {

// The one-line text of a column state as config.ini stores it: members in their order, a
// blank after every comma and every colon, non-ASCII characters as they are, e.g.
// {"widths": {"0": 110, "1": 240}, "hidden": {"0": false, "1": true}}.
// Works for any JSON value.
QString column_state_text(const nlohmann::ordered_json& state);

} // namespace taldor
