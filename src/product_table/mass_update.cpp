// The arithmetic and the input rules of the mass update, kept free of widgets.
#include "product_table/mass_update.h"

#include "common/numbers.h"

#include <cmath>

namespace taldor {

// Turns the text typed for a mass update into a checked number, computes the new value of one
// cell, and maps each mode to a display label and a plain name. The number from
// read_mass_update_number is meant for mass_update_value with the same mode, since zero is refused
// there only for division. The list of modes also drives the lookup by name, so a mode left out of
// it cannot be found from its name.
const QList<MassUpdateMode>& mass_update_modes() {
    static const QList<MassUpdateMode> modes{
        MassUpdateMode::Set, MassUpdateMode::Mul,        MassUpdateMode::Div,       MassUpdateMode::Add,
        MassUpdateMode::Sub, MassUpdateMode::AddPercent, MassUpdateMode::SubPercent};
    return modes;
}

QString mass_update_label(MassUpdateMode mode) {
    switch (mode) {
    case MassUpdateMode::Set:
        return QStringLiteral("Задать значение");
    case MassUpdateMode::Mul:
        return QStringLiteral("Умножить на n");
    case MassUpdateMode::Div:
        return QStringLiteral("Разделить на n");
    case MassUpdateMode::Add:
        return QStringLiteral("Добавить n");
    case MassUpdateMode::Sub:
        return QStringLiteral("Вычесть n");
    case MassUpdateMode::AddPercent:
        return QStringLiteral("Добавить n%");
    case MassUpdateMode::SubPercent:
        return QStringLiteral("Вычесть n%");
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler that
    // checks enum switches can report a newly added mode.
    return {};
}

QString mass_update_name(MassUpdateMode mode) {
    switch (mode) {
    case MassUpdateMode::Set:
        return QStringLiteral("set");
    case MassUpdateMode::Mul:
        return QStringLiteral("mul");
    case MassUpdateMode::Div:
        return QStringLiteral("div");
    case MassUpdateMode::Add:
        return QStringLiteral("add");
    case MassUpdateMode::Sub:
        return QStringLiteral("sub");
    case MassUpdateMode::AddPercent:
        return QStringLiteral("add_percent");
    case MassUpdateMode::SubPercent:
        return QStringLiteral("sub_percent");
    }
    return {};
}

// Searches the mode list for an exact, case-sensitive match, so "mul" is found while "Mul" gives
// no value.
std::optional<MassUpdateMode> mass_update_mode_from_name(const QString& name) {
    for (MassUpdateMode mode : mass_update_modes()) {
        if (mass_update_name(mode) == name) {
            return mode;
        }
    }
    return std::nullopt;
}

std::optional<double> mass_update_value(MassUpdateMode mode, double old_value, double number) {
    switch (mode) {
    case MassUpdateMode::Set:
        return number;
    case MassUpdateMode::Mul:
        return old_value * number;
    case MassUpdateMode::Div:
        // Also matches -0.0. A tiny divisor passes, and its quotient may overflow to infinity.
        if (number == 0.0) {
            return std::nullopt;
        }
        return old_value / number;
    case MassUpdateMode::Add:
        return old_value + number;
    case MassUpdateMode::Sub:
        return old_value - number;
    case MassUpdateMode::AddPercent:
        // The percentage is taken of the old value: 200 with n = 10 gives 220. Subtracting 10%
        // from that gives 198, so the two percent modes do not undo each other.
        return old_value * (1.0 + number / 100.0);
    case MassUpdateMode::SubPercent:
        // An n above 100 flips the sign: 200 with n = 150 gives -100.
        return old_value * (1.0 - number / 100.0);
    }
    return old_value;
}

MassUpdateEntry read_mass_update_number(const QString& text, MassUpdateMode mode) {
    QString cleaned = text.trimmed();
    // Every comma is replaced, so "1,5" becomes "1.5" but "1,234.5" becomes "1.234.5": a comma
    // never counts as a thousands separator.
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    if (cleaned.isEmpty()) {
        return {std::nullopt, empty_number_message()};
    }
    const std::optional<double> number = parse_decimal(cleaned);
    if (!number.has_value() || !std::isfinite(*number)) {
        return {std::nullopt, invalid_number_message()};
    }
    // Zero stays valid for the other modes, for example to set or multiply a column to 0.
    if (mode == MassUpdateMode::Div && *number == 0.0) {
        return {std::nullopt, division_by_zero_message()};
    }
    return {number, QString()};
}

QString set_value_title() {
    return QStringLiteral("Установить значение");
}

QString empty_number_message() {
    return QStringLiteral("Введите числовое значение.");
}

QString invalid_number_message() {
    return QStringLiteral("Некорректное числовое значение.");
}

QString division_by_zero_message() {
    return QStringLiteral("Деление на ноль невозможно.");
}

} // namespace taldor
