/*
 * Keeps the grid's records in a vector and serves them to Qt views, as formatted text for display
 * and as raw numbers for editing. An edit enters through setData, which stores the value, derives
 * the dependent ones, reports the changed cells and emits rowValueChanged last. Code that alters
 * whole records goes through update_row or update_all_rows instead; these report what the callback
 * says it changed and leave rowValueChanged out, so totals are up to the caller. Changes in the
 * number of rows are wrapped in Qt's begin and end calls, which keep views and persistent indexes
 * in step.
 */
#include "product_table_model.h"

#include "product_table/columns.h"

#include <algorithm>

namespace taldor {

ProductTableModel::ProductTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int ProductTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    if (parent.isValid()) {
        return 0;
    }
    return static_cast<int>(m_rows.size());
}

int ProductTableModel::columnCount(const QModelIndex& parent) const {
    Q_UNUSED(parent);
    // The signals below count columns with COLUMN_COUNT, so the header list must have that same
    // length.
    return static_cast<int>(HEADERS.size());
}

QVariant ProductTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < HEADERS.size()) {
        return HEADERS.at(section);
    }
    // Vertical headers end up here too, and Qt's default numbers the rows from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

QVariant ProductTableModel::display_value(const ProductRowData& row, int column) const {
    switch (column) {
    case COL_ARTICUL:
        return row.articul;
    case COL_NAME:
        return row.name;
    case COL_DESCRIPTION:
        return row.description;
    case COL_GROUP:
        return row.group;
    case COL_COLOR:
        return row.color;
    case COL_SIZE:
        return row.size;
    case COL_UNIT:
        return row.unit_label;
    case COL_QTY:
        return format_quantity(row.quantity, m_settings);
    case COL_COST:
        return format_money(row.cost, m_settings);
    case COL_LAST_PURCHASE_COST:
        // Goes out as stored, without the money format the other price and cost columns get.
        return row.last_purchase_cost;
    case COL_MARGIN:
        return format_margin(row.margin_percent);
    case COL_PRICE:
        return format_money(row.price, m_settings);
    case COL_COST_AMOUNT:
        return format_money(row.cost_amount, m_settings);
    case COL_PRICE_AMOUNT:
        return format_money(row.price_amount, m_settings);
    case COL_BARCODE:
        return row.barcode;
    case COL_CODE:
        return row.code;
    case COL_ICPS:
        return row.icps;
    case COL_ID:
        return row.item_id;
    default:
        return {};
    }
}

// Numeric columns give the stored number, so that opening an editor doesn't round it: a cost of
// 12.3456 shown with two decimals is still edited as 12.3456. Other columns edit the text they
// show.
QVariant ProductTableModel::edit_value(const ProductRowData& row, int column) const {
    switch (column) {
    case COL_QTY:
        return row.quantity;
    case COL_COST:
        return row.cost;
    case COL_MARGIN:
        return row.margin_percent;
    case COL_PRICE:
        return row.price;
    case COL_COST_AMOUNT:
        return row.cost_amount;
    case COL_PRICE_AMOUNT:
        return row.price_amount;
    default:
        return display_value(row, column);
    }
}

QVariant ProductTableModel::data(const QModelIndex& index, int role) const {
    // The row test protects the unchecked vector access below against an index that is out of
    // date.
    if (!index.isValid() || index.row() >= rowCount() || !is_grid_column(index.column())) {
        return {};
    }
    const ProductRowData& row = m_rows[static_cast<size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return display_value(row, column);
    case Qt::EditRole:
        return edit_value(row, column);
    case Qt::UserRole:
        // The unit's id travels beside its label, which the display role returns. A label without
        // an id gives an empty value.
        if (column == COL_UNIT && row.unit_id.has_value()) {
            return *row.unit_id;
        }
        return {};
    case Qt::BackgroundRole: {
        const auto found = m_backgrounds.find({index.row(), column});
        if (found == m_backgrounds.end()) {
            return {};
        }
        return found->second;
    }
    default:
        return {};
    }
}

Qt::ItemFlags ProductTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    if (is_read_only_column(index.column())) {
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool ProductTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.row() >= rowCount() ||
        !is_grid_column(index.column())) {
        return false;
    }
    ProductRowData& row = m_rows[static_cast<size_t>(index.row())];
    // When the value is refused nothing is derived or reported, and the view learns of it by the
    // false result.
    if (!assign_value(row, index.column(), value, m_settings)) {
        return false;
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    // The derivation runs as an argument, so the record is complete before the dependent cells are
    // reported. rowValueChanged follows last, so a listener that sums up the rows finds the
    // derived values already in place.
    emit_columns_changed(index.row(), derive_after_change(row, index.column(), m_settings));
    emit rowValueChanged(index.row(), index.column());
    return true;
}

void ProductTableModel::set_background(int row, int column, const QBrush& brush) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    const std::pair<int, int> key{row, column};
    // A default-constructed brush has this style and means removal. If there was nothing to
    // remove, no repaint is signalled.
    if (brush.style() == Qt::NoBrush) {
        if (m_backgrounds.erase(key) == 0) {
            return;
        }
    } else {
        m_backgrounds[key] = brush;
    }
    emit_cell_changed(row, column, {Qt::BackgroundRole});
}

void ProductTableModel::clear_backgrounds(const std::optional<QList<int>>& columns) {
    // The removed keys are collected first and reported after the loop, so a slot that reads or
    // changes highlights never meets the map in the middle of the iteration.
    std::vector<std::pair<int, int>> removed;
    for (auto it = m_backgrounds.begin(); it != m_backgrounds.end();) {
        if (!columns.has_value() || columns->contains(it->first.second)) {
            removed.push_back(it->first);
            // erase returns the next entry; advancing the erased iterator would be undefined.
            it = m_backgrounds.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [row, column] : removed) {
        // Entries may lie beyond the rows now present; only cells that exist are repainted.
        if (row < rowCount() && is_grid_column(column)) {
            emit_cell_changed(row, column, {Qt::BackgroundRole});
        }
    }
}

bool ProductTableModel::has_background(int row, int column) const {
    return m_backgrounds.contains({row, column});
}

int ProductTableModel::append_row(ProductRowData row, std::optional<int> position) {
    const int count = rowCount();
    // With 5 rows, position 9 becomes 5, -1 becomes 0, and no position gives 5, the end.
    const int at = std::clamp(position.value_or(count), 0, count);
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    endInsertRows();
    return at;
}

void ProductTableModel::remove_row(int position) {
    if (position < 0 || position >= rowCount()) {
        return;
    }
    remove_row_range(position, 1);
}

void ProductTableModel::remove_row_range(int first, int count) {
    const int begin = std::max(first, 0);
    // Counted from the uncut `first`: -2 with count 5 ends at 3, so rows 0 to 2 go, not five rows.
    const int end = std::min(first + count, rowCount());
    if (begin >= end) {
        return;
    }
    // Qt expects the last row inclusive, hence end - 1, while the erase below takes a half-open
    // range.
    beginRemoveRows(QModelIndex(), begin, end - 1);
    m_rows.erase(m_rows.begin() + begin, m_rows.begin() + end);
    endRemoveRows();
}

void ProductTableModel::clear() {
    if (m_rows.empty()) {
        return;
    }
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ProductTableModel::replace_all(std::vector<ProductRowData> rows) {
    // A reset invalidates all persistent indexes, so a handler holding one from before finds it
    // invalid, even if the same record is in the new rows.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

const ProductRowData& ProductTableModel::row_data(int position) const {
    // at() throws std::out_of_range for a bad position; a negative one turns into a huge unsigned
    // number and throws as well.
    return m_rows.at(static_cast<size_t>(position));
}

void ProductTableModel::update_row(int position, const std::function<ColumnSet(ProductRowData&)>& change) {
    if (position < 0 || position >= rowCount()) {
        return;
    }
    // `change` finishes before the first signal. It must name every column it altered, since one
    // left out would keep its old text on screen.
    emit_columns_changed(position, change(m_rows[static_cast<size_t>(position)]));
}

void ProductTableModel::update_all_rows(const std::function<ColumnSet(ProductRowData&)>& change) {
    bool changed = false;
    for (ProductRowData& row : m_rows) {
        // The call has to stand left of ||: the other way round, the first changed row would stop
        // `change` from running on the rest.
        changed = change(row).any() || changed;
    }
    if (changed) {
        // Needs no test for an empty grid, as `changed` can be true only if there was a row.
        emit dataChanged(index(0, 0), index(rowCount() - 1, COLUMN_COUNT - 1),
                         {Qt::DisplayRole, Qt::EditRole});
    }
}

void ProductTableModel::emit_columns_changed(int row, const ColumnSet& columns) {
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        if (columns.test(static_cast<size_t>(column))) {
            emit_cell_changed(row, column, {Qt::DisplayRole, Qt::EditRole});
        }
    }
}

void ProductTableModel::emit_cell_changed(int row, int column, const QList<int>& roles) {
    const QModelIndex cell = index(row, column);
    // index() returns an invalid index for a cell outside the table, so callers may pass such
    // positions and no signal goes out.
    if (cell.isValid()) {
        emit dataChanged(cell, cell, roles);
    }
}

} // namespace taldor

#include "moc_product_table_model.cpp"
