#pragma once

#include "app/config_utils.h"

#include <QString>
#include <optional>

namespace taldor {

// One key of [printing], trimmed; missing or empty gives `default_value`.
QString get_printing_pref(const ConfigDict& config, const QString& key,
                          const QString& default_value = QString());

// Stores one key of [printing] in `config` (absent becomes empty) and in config.ini, read afresh
// and written whole. Does nothing while `config` has no [printing] keys at all. A failed save
// is logged at WARNING, not shown; the value then lives in `config` only.
void set_printing_pref(ConfigDict& config, const QString& config_path, const QString& key,
                       const std::optional<QString>& value);

} // namespace taldor
