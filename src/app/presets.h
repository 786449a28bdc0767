#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace taldor {

// A preset list: presets of colours or sizes, each a non-empty list of values.
using PresetList = QList<QStringList>;

inline const PresetList DEFAULT_COLOR_PRESETS = {
    {QStringLiteral("черный"), QStringLiteral("синий"), QStringLiteral("белый")},
    {QStringLiteral("хаки"), QStringLiteral("жёлтый"), QStringLiteral("коричневый")},
};

inline const PresetList DEFAULT_SIZE_PRESETS = {
    {QStringLiteral("41"), QStringLiteral("42"), QStringLiteral("43"), QStringLiteral("44"),
     QStringLiteral("45"), QStringLiteral("46")},
    {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL")},
};

// The text form stored in config.ini: values joined with ",", presets with ";", empty presets
// left out. Values cannot contain "," or ";".
QString format_presets_for_config(const PresetList& presets);

// Reads the text form: splits on ";" and ",", trims every value and drops empty values and
// presets left without values. "a, b ,,c;;d" gives (a, b, c) and (d). Absent text gives none.
PresetList _parse_presets(const std::optional<QString>& text);

} // namespace taldor
