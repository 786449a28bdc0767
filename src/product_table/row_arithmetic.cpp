/*
 * Keeps the numbers of a row consistent when one of them is edited. assign_value writes just the
 * edited field; derive_after_change works out the fields that depend on it and finishes with the
 * two amounts, which are built from quantity, cost and price. The deriving steps report the
 * columns they really changed, joined into one set for the caller. Derived costs, prices and
 * amounts are rounded to the decimals in the settings, so both calls for one edit need the same
 * settings. Formatting and grid totals take their decimals from there too, except for the margin.
 */
#include "row_arithmetic.h"

#include "common/numbers.h"
#include "product_table/unit_value.h"
#include "product_table/value_coercion.h"

#include <algorithm>

namespace taldor {

namespace {

QString format_number(double value, int decimals) {
    const int d = clamp_decimals(decimals);
    if (d > 0) {
        return trimmed_fixed_text(value, d);
    }
    if (value == 0.0) {
        return {};
    }
    const double whole = round_to_decimals(value, 0);
    // Only nonzero values get this far: 0.3 shows as 0 and so stays distinct from a true zero,
    // which gives empty text.
    if (whole == 0.0) {
        return QStringLiteral("0");
    }
    return QString::fromStdString(fixed_text(whole, 0));
}

// Sets `field` to `value` and records `column` when the value really changes.
void set_field(double& field, double value, int column, ColumnSet& changed) {
    if (field != value) {
        field = value;
        changed.set(static_cast<size_t>(column));
    }
}

} // namespace

QString format_quantity(double value, const GridSettings& settings) {
    return format_number(value, settings.qty_decimals);
}

QString format_money(double value, const GridSettings& settings) {
    return format_number(value, settings.cost_price_decimals);
}

QString format_margin(double value) {
    return trimmed_fixed_text(value, 2);
}

double round_cost_price(double value, const GridSettings& settings) {
    return round_to_decimals(value, clamp_decimals(settings.cost_price_decimals));
}

double round_cost_price(const QVariant& value, const GridSettings& settings) {
    // A value that is not a number counts as 0, so unreadable input clears a cost, price or
    // amount, while assign_value refuses it for quantity and margin.
    return round_cost_price(variant_number(value).value_or(0.0), settings);
}

bool assign_value(ProductRowData& row, int column, const QVariant& value, const GridSettings& settings) {
    // The copy serves the final comparison, so assigning a value the row already holds returns
    // false. Dependent fields are not touched here; that is left to derive_after_change.
    const ProductRowData before = row;
    switch (column) {
    case COL_ARTICUL:
        row.articul = variant_text(value);
        break;
    case COL_NAME:
        row.name = variant_text(value);
        break;
    case COL_DESCRIPTION:
        row.description = variant_text(value);
        break;
    case COL_GROUP:
        row.group = variant_text(value);
        break;
    case COL_COLOR:
        row.color = variant_text(value);
        break;
    case COL_SIZE:
        row.size = variant_text(value);
        break;
    case COL_LAST_PURCHASE_COST:
        row.last_purchase_cost = variant_text(value);
        break;
    case COL_BARCODE:
        row.barcode = variant_text(value);
        break;
    case COL_CODE:
        row.code = variant_text(value);
        break;
    case COL_ICPS:
        row.icps = variant_text(value);
        break;
    case COL_ID:
        row.item_id = variant_text(value);
        break;
    case COL_UNIT:
        if (value.typeId() == qMetaTypeId<UnitValue>()) {
            const UnitValue unit = value.value<UnitValue>();
            row.unit_label = unit.label.trimmed();
            row.unit_id = unit.id;
        } else {
            row.unit_label = variant_text(value);
            // Plain text carries no unit id, so the id of an earlier choice must not stay behind.
            row.unit_id.reset();
        }
        break;
    case COL_QTY:
    case COL_MARGIN: {
        const std::optional<double> number = variant_number(value);
        if (!number.has_value()) {
            return false;
        }
        (column == COL_QTY ? row.quantity : row.margin_percent) = *number;
        break;
    }
    case COL_COST:
        row.cost = round_cost_price(value, settings);
        break;
    case COL_PRICE:
        row.price = round_cost_price(value, settings);
        break;
    case COL_COST_AMOUNT:
        row.cost_amount = round_cost_price(value, settings);
        break;
    case COL_PRICE_AMOUNT:
        row.price_amount = round_cost_price(value, settings);
        break;
    default:
        return false;
    }
    return !(row == before);
}

ColumnSet derive_after_change(ProductRowData& row, int column, const GridSettings& settings) {
    ColumnSet changed;
    switch (column) {
    case COL_QTY:
        // Cost and price do not depend on quantity; only the amounts below follow it.
        break;
    case COL_COST:
    case COL_MARGIN:
        changed |= update_price_from_margin(row, settings);
        break;
    case COL_PRICE:
        changed |= update_margin_from_price(row, settings);
        break;
    case COL_COST_AMOUNT:
        changed |= update_cost_from_amount(row, settings);
        break;
    case COL_PRICE_AMOUNT:
        changed |= update_price_from_amount(row, settings);
        break;
    default:
        return changed;
    }
    // Runs after cost and price are settled, and also corrects a typed amount. With two decimals,
    // quantity 3 and a cost amount of 100 give cost 33.33, and the amount then becomes 99.99.
    changed |= recalculate_amounts(row, settings);
    return changed;
}

ColumnSet recalculate_amounts(ProductRowData& row, const GridSettings& settings) {
    ColumnSet changed;
    set_field(row.cost_amount, round_cost_price(row.quantity * row.cost, settings), COL_COST_AMOUNT, changed);
    set_field(row.price_amount, round_cost_price(row.quantity * row.price, settings), COL_PRICE_AMOUNT,
              changed);
    return changed;
}

ColumnSet update_price_from_margin(ProductRowData& row, const GridSettings& settings) {
    ColumnSet changed;
    const double cost = round_cost_price(row.cost, settings);
    // Without a positive cost the margin has no base, so the price stays as it is.
    if (cost <= 0.0) {
        return changed;
    }
    set_field(row.price, round_cost_price(cost * (1.0 + row.margin_percent / 100.0), settings), COL_PRICE,
              changed);
    return changed;
}

ColumnSet update_margin_from_price(ProductRowData& row, const GridSettings& settings) {
    ColumnSet changed;
    const double cost = round_cost_price(row.cost, settings);
    const double price = round_cost_price(row.price, settings);
    if (cost <= 0.0) {
        return changed;
    }
    // The margin is held between 0 and MAX_MARGIN_PERCENT: cost 200 and price 250 give 25, while
    // price 150 gives -25, stored as 0. The price itself is not altered.
    set_field(row.margin_percent, std::clamp((price - cost) / cost * 100.0, 0.0, MAX_MARGIN_PERCENT),
              COL_MARGIN, changed);
    return changed;
}

namespace {

// An amount column gives its unit value (cost or price) at the row's quantity; without a
// quantity the amount is cleared instead.
ColumnSet update_unit_value_from_amount(ProductRowData& row, double& amount_field, int amount_column,
                                        double& unit_field, int unit_column, const GridSettings& settings) {
    ColumnSet changed;
    const double amount = round_cost_price(amount_field, settings);
    if (row.quantity <= 0.0) {
        if (amount != 0.0) {
            set_field(amount_field, 0.0, amount_column, changed);
        }
        return changed;
    }
    const double unit_value = round_cost_price(amount / row.quantity, settings);
    // Compared after rounding: with two decimals, a stored cost of 33.334 is left alone when the
    // amount gives 33.33, so hidden digits do not count as a change.
    if (unit_value != round_cost_price(unit_field, settings)) {
        set_field(unit_field, unit_value, unit_column, changed);
    }
    return changed;
}

} // namespace

ColumnSet update_cost_from_amount(ProductRowData& row, const GridSettings& settings) {
    ColumnSet changed =
        update_unit_value_from_amount(row, row.cost_amount, COL_COST_AMOUNT, row.cost, COL_COST, settings);
    // The margin is kept and the price follows the new cost. Without a quantity no cost was
    // derived, so the price stays too.
    if (row.quantity > 0.0) {
        changed |= update_price_from_margin(row, settings);
    }
    return changed;
}

ColumnSet update_price_from_amount(ProductRowData& row, const GridSettings& settings) {
    ColumnSet changed = update_unit_value_from_amount(row, row.price_amount, COL_PRICE_AMOUNT, row.price,
                                                      COL_PRICE, settings);
    // Here the cost is fixed and the margin follows the price, the reverse of
    // update_cost_from_amount.
    if (row.quantity > 0.0) {
        changed |= update_margin_from_price(row, settings);
    }
    return changed;
}

void initialize_amount_fields(ProductRowData& row, const GridSettings& settings) {
    // Same formulas as recalculate_amounts, but without a report of changed columns; amounts the
    // row brought with it are overwritten.
    row.cost_amount = round_cost_price(row.quantity * row.cost, settings);
    row.price_amount = round_cost_price(row.quantity * row.price, settings);
}

bool is_blank_row(const ProductRowData& row) {
    // Unit, code, icps, item id, last purchase cost and the amounts are not looked at, so a row
    // with only a unit chosen still counts as blank.
    return row.articul.trimmed().isEmpty() && row.name.trimmed().isEmpty() &&
           row.description.trimmed().isEmpty() && row.group.trimmed().isEmpty() &&
           row.color.trimmed().isEmpty() && row.size.trimmed().isEmpty() && row.barcode.trimmed().isEmpty() &&
           row.quantity == 0.0 && row.cost == 0.0 && row.price == 0.0 && row.margin_percent == 0.0;
}

GridTotals compute_totals(const std::vector<ProductRowData>& rows, const GridSettings& settings) {
    double quantity_total = 0.0;
    double cost_total = 0.0;
    double price_total = 0.0;
    for (const ProductRowData& row : rows) {
        quantity_total += row.quantity;
        // Adds unrounded products and rounds only the sums, so a total can differ from the sum of
        // the row amounts. At two decimals, three rows of 0.3 * 0.01 each have amount 0, but their
        // total 0.009 becomes 0.01.
        cost_total += row.quantity * row.cost;
        price_total += row.quantity * row.price;
    }
    return GridTotals{round_to_decimals(quantity_total, clamp_decimals(settings.qty_decimals)),
                      round_to_decimals(cost_total, clamp_decimals(settings.cost_price_decimals)),
                      round_to_decimals(price_total, clamp_decimals(settings.cost_price_decimals))};
}

} // namespace taldor
