#pragma once

#include <QString>
#include <QVariant>
#include <optional>

class QComboBox;

namespace taldor {

// What the top bar's selectors hold: each entry's data is an ID (the document selector's
// entry 0, "Создать новый", has none). IDs are compared as whole numbers wherever they come
// from (a stock ID as received, a configured ID as text, a number).

// The current entry's data as a whole number; none when nothing is current or the data is no
// whole number.
std::optional<qint64> selected_id(const QComboBox* combo);

// Makes the first entry whose data equals `id` (both read as whole numbers) current. An empty
// or non-integer `id`, or no match, leaves the selection as it is. True when an entry matched.
bool select_by_id(QComboBox* combo, const QVariant& id);

// An editable selector (the partner box) shows no name but its entries': once typing is done
// (Return, or the box loses the keyboard) a text that names an entry, case ignored, selects
// that entry and shows its name; any other text gives way to the selected entry's name (to
// nothing when none is selected).
void accept_only_entry_names(QComboBox* combo);

// None when entry 0 ("Создать новый") or nothing is current; else the entry's data as a whole
// number (none if it is not one).
std::optional<qint64> selected_purchase_doc_id(const QComboBox* combo);

// Searches entries 1 onward for `id` and makes that entry current; an empty or non-integer
// `id`, or no match, makes entry 0 current.
void select_purchase_doc_by_id(QComboBox* combo, const QVariant& id);

// A configured ID ([defaults] price_type_id) as a whole number: none when missing, empty or
// not a whole number ("2.0" included).
std::optional<qint64> configured_id(const QString& text);

// An optional ID as the selection functions take it (invalid when absent).
QVariant id_variant(std::optional<qint64> id);

} // namespace taldor
