#pragma once

#include "product_table/default_presets.h"

#include <QDialog>
#include <QStringList>
#include <utility>

class QGroupBox;

namespace taldor {

class ChipsInput;

// Asks for the colours and sizes of a row's variations, typed as chips or added from preset
// sets.
class VariationsDialog : public QDialog {
    Q_OBJECT

public:
    VariationsDialog(QWidget* parent, const PresetSets& color_presets, const PresetSets& size_presets);

    // The chosen (colours, sizes): the chips of the two inputs.
    std::pair<QStringList, QStringList> values() const;

    ChipsInput* colors_input = nullptr;
    ChipsInput* sizes_input = nullptr;

private:
    QGroupBox* _make_presets_box(const QString& title, const PresetSets& presets, ChipsInput* target);
};

} // namespace taldor
