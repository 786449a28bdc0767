/*
 * Defines the built-in colour and size presets as global objects filled during program start-up,
 * so static initialisers in other source files must not rely on them.
 */
#include "product_table/default_presets.h"

namespace taldor {

const PresetSets DEFAULT_COLOR_PRESETS = {
    {QStringLiteral("черный"), QStringLiteral("синий"), QStringLiteral("белый")},
    {QStringLiteral("хаки"), QStringLiteral("жёлтый"), QStringLiteral("коричневый")},
};

const PresetSets DEFAULT_SIZE_PRESETS = {
    {QStringLiteral("41"), QStringLiteral("42"), QStringLiteral("43"), QStringLiteral("44"),
     QStringLiteral("45"), QStringLiteral("46")},
    {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL")},
};

} // namespace taldor
