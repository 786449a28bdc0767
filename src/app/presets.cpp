/*
 * Converts preset lists to and from their delimited text, dropping empty presets in both
 * directions.
 */
#include "presets.h"

namespace taldor {

QString format_presets_for_config(const PresetList& presets) {
    QStringList parts;
    for (const QStringList& preset : presets) {
        if (!preset.isEmpty()) {
            parts.append(preset.join(u','));
        }
    }
    return parts.join(u';');
}

PresetList split_presets(const QString& text, QChar preset_separator) {
    PresetList presets;
    // With ";" as separator, "a, b;;c" splits into "a, b", "" and "c"; the middle chunk yields no
    // values, so the result is (a, b) and (c).
    for (const QString& chunk : text.split(preset_separator)) {
        QStringList values;
        for (const QString& raw : chunk.split(u',')) {
            const QString value = raw.trimmed();
            if (!value.isEmpty()) {
                values.append(value);
            }
        }
        if (!values.isEmpty()) {
            presets.append(values);
        }
    }
    return presets;
}

PresetList parse_presets(const std::optional<QString>& text) {
    return text ? split_presets(*text, u';') : PresetList{};
}

} // namespace taldor
