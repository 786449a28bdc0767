/*
 * Runs the variations dialog for one row and remembers the outcome. Presets are settled first,
 * then the chips are prefilled, and only an accepted dialog writes the choice back into the
 * caller's two lists, which seed the next call.
 */
#include "product_table/variation_picker.h"

#include "common/ui_prompts.h"
#include "product_table/chips_input.h"
#include "product_table/variations_dialog.h"

#include <QSet>

namespace taldor {

namespace {

// Order and duplicates are kept; only blank entries disappear.
QStringList cleaned(const QStringList& texts) {
    QStringList result;
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty()) {
            result.append(trimmed);
        }
    }
    return result;
}

} // namespace

void prefill_chips(ChipsInput& input, const QStringList& texts) {
    // Seeding the set with the chips already present makes repeated calls harmless. The first
    // spelling wins: "Red" followed by " red " adds a single chip, "Red".
    QSet<QString> seen;
    for (const QString& value : input.values()) {
        seen.insert(value.toCaseFolded());
    }
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        const QString folded = trimmed.toCaseFolded();
        if (seen.contains(folded)) {
            continue;
        }
        seen.insert(folded);
        input.add_value(trimmed);
    }
}

std::optional<VariationChoice> pick_variations(const VariationPickRequest& request, QStringList& last_colors,
                                               QStringList& last_sizes) {
    VariationsDialog dialog(request.parent,
                            request.color_presets.isEmpty() ? DEFAULT_COLOR_PRESETS : request.color_presets,
                            request.size_presets.isEmpty() ? DEFAULT_SIZE_PRESETS : request.size_presets);
    // The row's own value goes before the remembered ones, so its spelling is kept when both hold
    // the same colour. An empty row value is skipped by prefill_chips.
    prefill_chips(*dialog.colors_input, QStringList{request.row_color} + last_colors);
    prefill_chips(*dialog.sizes_input, QStringList{request.row_size} + last_sizes);

    // Leaving before the assignments below is what preserves the last choice on cancel.
    if (prompts::exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    const auto [colors, sizes] = dialog.values();
    last_colors = cleaned(colors);
    last_sizes = cleaned(sizes);
    return VariationChoice{last_colors, last_sizes};
}

} // namespace taldor
