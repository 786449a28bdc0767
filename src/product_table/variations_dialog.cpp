/*
 * Builds a modal form with one chips input for colours and one for sizes, each with an optional
 * box of preset sets. Typed values and added presets end up in the same input, so values has only
 * the two inputs to read. The dialog does not check the result: OK accepts even when both inputs
 * are empty.
 */
#include "product_table/variations_dialog.h"

#include "product_table/chips_input.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace taldor {

VariationsDialog::VariationsDialog(QWidget* parent, const PresetSets& color_presets,
                                   const PresetSets& size_presets)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Создание вариаций"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);

    // Both inputs must exist before the preset boxes are made, because each box captures its
    // input's pointer for the button.
    colors_input = new ChipsInput(QStringLiteral("Введите цвет и нажмите Enter или запятую"), this);
    sizes_input = new ChipsInput(QStringLiteral("Введите размер и нажмите Enter или запятую"), this);
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Цвета"), colors_input);
    form->addRow(QStringLiteral("Размеры"), sizes_input);
    layout->addLayout(form);

    // Without sets the box is left out, since its combo would have nothing to add.
    if (!color_presets.isEmpty()) {
        layout->addWidget(_make_presets_box(QStringLiteral("Пресеты цветов"), color_presets, colors_input));
    }
    if (!size_presets.isEmpty()) {
        layout->addWidget(_make_presets_box(QStringLiteral("Пресеты размеров"), size_presets, sizes_input));
    }

    auto* hint = new QLabel(QStringLiteral("Используйте Enter или запятую, чтобы добавить значение. "
                                           "Чипы можно удалить крестиком."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The inputs are children of the dialog, so this still works after exec has returned, as long as
// the dialog object lives; pick_variations reads it at that point.
std::pair<QStringList, QStringList> VariationsDialog::values() const {
    return {colors_input->values(), sizes_input->values()};
}

QGroupBox* VariationsDialog::_make_presets_box(const QString& title, const PresetSets& presets,
                                               ChipsInput* target) {
    auto* box = new QGroupBox(title, this);
    auto* row = new QHBoxLayout(box);

    auto* combo = new QComboBox(box);
    for (const QStringList& preset : presets) {
        // The joined text is only for display. The list itself is stored as item data, so a preset
        // value that contains a comma stays one value.
        combo->addItem(preset.join(QStringLiteral(", ")), preset);
    }
    row->addWidget(combo, 1);

    auto* add_button = new QPushButton(QStringLiteral("Добавить набор"), box);
    // The selection is read at click time, so the button adds whichever set is current then. The
    // captured raw pointers are both widgets within this dialog, and using the dialog as context
    // ends the connection with it.
    connect(add_button, &QPushButton::clicked, this,
            [combo, target] { target->add_values(combo->currentData().toStringList()); });
    row->addWidget(add_button);
    return box;
}

} // namespace taldor

#include "moc_variations_dialog.cpp"
