#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace taldor {

// The 19 fixed columns of the product grid, in display order. Every part of the program
// addresses grid columns only through these constants.
inline constexpr int COL_ARTICUL = 0;
inline constexpr int COL_NAME = 1;
inline constexpr int COL_DESCRIPTION = 2;
inline constexpr int COL_GROUP = 3;
inline constexpr int COL_COLOR = 4;
inline constexpr int COL_SIZE = 5;
inline constexpr int COL_UNIT = 6;
inline constexpr int COL_QTY = 7;
inline constexpr int COL_COST = 8;
inline constexpr int COL_LAST_PURCHASE_COST = 9;
inline constexpr int COL_MARGIN = 10;
inline constexpr int COL_PRICE = 11;
inline constexpr int COL_COST_AMOUNT = 12;
inline constexpr int COL_PRICE_AMOUNT = 13;
inline constexpr int COL_BARCODE = 14;
inline constexpr int COL_CODE = 15;
inline constexpr int COL_ICPS = 16;
inline constexpr int COL_ID = 17;
inline constexpr int COL_ACTIONS = 18;

// The header texts in column order; the column count of the grid is their number.
inline const QStringList HEADERS{
    QStringLiteral("Артикул"),
    QStringLiteral("Название"),
    QStringLiteral("Описание"),
    QStringLiteral("Группа"),
    QStringLiteral("Цвет"),
    QStringLiteral("Размер"),
    QStringLiteral("Ед. изм."),
    QStringLiteral("Кол-во"),
    QStringLiteral("Стоимость"),
    QStringLiteral("Посл. закуп. стоим."),
    QStringLiteral("Наценка %"),
    QStringLiteral("Цена"),
    QStringLiteral("Сумма стоимости"),
    QStringLiteral("Сумма с наценкой"),
    QStringLiteral("Штрихкод"),
    QStringLiteral("Код"),
    QStringLiteral("ICPS"),
    QStringLiteral("ID"),
    QStringLiteral("Действия"),
};

inline constexpr int COLUMN_COUNT = 19;

// Columns held as numbers, shown formatted and edited as numbers.
inline constexpr std::array<int, 6> NUMERIC_COLUMNS{COL_QTY,   COL_COST,        COL_MARGIN,
                                                    COL_PRICE, COL_COST_AMOUNT, COL_PRICE_AMOUNT};

// Columns the user can never edit (program code still writes them through the model).
inline constexpr std::array<int, 3> READ_ONLY_COLUMNS{COL_LAST_PURCHASE_COST, COL_ID, COL_ACTIONS};

constexpr bool is_numeric_column(int column) {
    for (int numeric : NUMERIC_COLUMNS) {
        if (numeric == column) {
            return true;
        }
    }
    return false;
}

constexpr bool is_read_only_column(int column) {
    for (int read_only : READ_ONLY_COLUMNS) {
        if (read_only == column) {
            return true;
        }
    }
    return false;
}

constexpr bool is_grid_column(int column) {
    return column >= 0 && column < COLUMN_COUNT;
}

} // namespace taldor
