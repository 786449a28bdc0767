#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace taldor {

// The ways the set-value dialog changes one numeric column in every row: the old value v and
// the number n give the new value.
enum class MassUpdateMode {
    Set,        // n
    Mul,        // v * n
    Div,        // v / n; n = 0 is refused
    Add,        // v + n
    Sub,        // v - n
    AddPercent, // v * (1 + n / 100)
    SubPercent, // v * (1 - n / 100)
};

// Every mode in the order the dialog lists them.
const QList<MassUpdateMode>& mass_update_modes();
// "Задать значение", "Умножить на n", ...
QString mass_update_label(MassUpdateMode mode);
// "set", "mul", "div", "add", "sub", "add_percent", "sub_percent".
QString mass_update_name(MassUpdateMode mode);
std::optional<MassUpdateMode> mass_update_mode_from_name(const QString& name);

// The new value of one cell; no value when the row is left alone (division by zero).
// The result may be infinite or not a number: callers check it before writing.
std::optional<double> mass_update_value(MassUpdateMode mode, double old_value, double number);

// The number typed for a numeric column: blanks around are ignored and a decimal comma reads
// as a point. Exactly one of the members is set.
struct MassUpdateEntry {
    std::optional<double> number;
    QString error; // the warning to show: empty, unreadable or infinite text, division by zero
};
MassUpdateEntry read_mass_update_number(const QString& text, MassUpdateMode mode);

// The warning texts of the set-value dialog.
QString set_value_title();
QString empty_number_message();
QString invalid_number_message();
QString division_by_zero_message();

} // namespace taldor
