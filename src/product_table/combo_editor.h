#pragma once

class QComboBox;
class QWidget;

namespace taldor {

// The editable combo box that the unit and group cells open as their editor: typed text is
// never added as an entry, and the box is as narrow as the cell allows.
QComboBox* create_editable_combo(QWidget* parent);

// While the combo's pop-up list is open, the keys that edit text (letters, Backspace, Delete,
// the cursor keys along the line) still reach its line edit, so typing goes on filtering; the
// list keeps the keys that move in it and choose (up, down, page keys, Return, Escape).
void keep_typing_in_line_edit_while_popup_open(QComboBox* combo);

// Makes the pop-up list at least as wide as its longest entry.
void fit_popup_to_entries(QComboBox* combo);

} // namespace taldor
