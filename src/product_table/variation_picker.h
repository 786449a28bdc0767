#pragma once

#include "product_table/default_presets.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class QWidget;

namespace taldor {

class ChipsInput;

// The colours and sizes chosen for a row's variations.
using VariationChoice = std::pair<QStringList, QStringList>;

// What the variations dialog of one row starts from.
struct VariationPickRequest {
    QWidget* parent = nullptr;
    PresetSets color_presets; // the table's; the default presets are offered when empty
    PresetSets size_presets;
    QString row_color;
    QString row_size;
};

// Opens the variations dialog prefilled with the row's colour and size followed by the last
// choice (`last_colors`, `last_sizes`: the caller keeps them for as long as it lives, never
// stored). Gives the chosen (colours, sizes), trimmed and without empty texts, and makes them
// the last choice, also when both are empty; gives nothing and leaves the last choice alone
// when the dialog is cancelled.
std::optional<VariationChoice> pick_variations(const VariationPickRequest& request, QStringList& last_colors,
                                               QStringList& last_sizes);

// Adds each text, trimmed, unless it is empty or equals an existing chip when case-folded.
void prefill_chips(ChipsInput& input, const QStringList& texts);

} // namespace taldor
