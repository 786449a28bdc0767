/*
 * Gives each member of a row's JSON object an index and a spelling, so that the table file's
 * reader and writer agree on both. An enumerator is at once an index into TABLE_MEMBER_NAMES, into
 * the reader's member slots and, up to ID, into the writer's openings. Both counts follow from the
 * last enumerator, so a new member needs its place in the enum and its name at the same place in
 * the array.
 */
#pragma once

#include <array>
#include <string_view>

namespace taldor {

// The members of a row dictionary in their written order, then `item_id`, which the readers
// also take for `id`.
enum TableMember {
    // Must stay at 0: the writer leaves out the leading comma for index 0, the member right after
    // the opening brace.
    ARTICUL,
    NAME,
    DESCRIPTION,
    GROUP,
    COLOR,
    SIZE,
    UNIT_NAME,
    UNIT_LABEL,
    UNIT_ID,
    QUANTITY,
    COST,
    COST_AMOUNT,
    LAST_PURCHASE_COST,
    MARGIN_PERCENT,
    PRICE,
    PRICE_AMOUNT,
    BARCODE,
    CODE,
    ICPS,
    ID,
    // Must stay last: its value, 20, is the number of written members, and one more, 21, the
    // number of known ones.
    ITEM_ID
};

// The members a row dictionary is written with, and every member the readers know.
inline constexpr int WRITTEN_MEMBER_COUNT = ITEM_ID;
inline constexpr int KNOWN_MEMBER_COUNT = ITEM_ID + 1;

// A name's position is its enumerator's value. A name too many fails to compile, but a missing one
// leaves an empty name at the end, which an empty key in a file would match.
inline constexpr std::array<std::string_view, KNOWN_MEMBER_COUNT> TABLE_MEMBER_NAMES{"articul",
                                                                                     "name",
                                                                                     "description",
                                                                                     "group",
                                                                                     "color",
                                                                                     "size",
                                                                                     "unit_name",
                                                                                     "unit_label",
                                                                                     "unit_id",
                                                                                     "quantity",
                                                                                     "cost",
                                                                                     "cost_amount",
                                                                                     "last_purchase_cost",
                                                                                     "margin_percent",
                                                                                     "price",
                                                                                     "price_amount",
                                                                                     "barcode",
                                                                                     "code",
                                                                                     "icps",
                                                                                     "id",
                                                                                     "item_id"};

} // namespace taldor
