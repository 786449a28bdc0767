#pragma once

#include <QList>
#include <QStringList>

namespace taldor {

// A preset list: each preset is a set of colour or size texts that the variations dialog adds
// in one step.
using PresetSets = QList<QStringList>;

// The presets written into a new configuration file and offered whenever the configured ones
// read as no presets at all.
extern const PresetSets DEFAULT_COLOR_PRESETS;
extern const PresetSets DEFAULT_SIZE_PRESETS;

} // namespace taldor
