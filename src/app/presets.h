#pragma once

#include "product_table/default_presets.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace taldor {

// A preset list: presets of colours or sizes, each a non-empty list of values. The default
// lists, DEFAULT_COLOR_PRESETS and DEFAULT_SIZE_PRESETS, live with the variations dialog.
using PresetList = PresetSets;

// The text form stored in config.ini: values joined with ",", presets with ";", empty presets
// left out. Values cannot contain "," or ";".
QString format_presets_for_config(const PresetList& presets);

// Reads the text form: splits on ";" and ",", trims every value and drops empty values and
// presets left without values. "a, b ,,c;;d" gives (a, b, c) and (d). Absent text gives none.
PresetList parse_presets(const std::optional<QString>& text);

// Presets split at `preset_separator` (";" in config.ini, a line break in the settings
// dialog), values at commas, both trimmed; empty values and presets are dropped.
PresetList split_presets(const QString& text, QChar preset_separator);

} // namespace taldor
