// Row operations: adding, replacing, removing, duplicating, and the rule that the grid never
// holds zero rows.
#include "product_table.h"
#include "product_table/bulk_scope.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace taldor {

// Guards row numbers from callers, including the -1 that currentRow() gives when there is no
// current row.
bool ProductTable::_is_row(int row) const {
    return row >= 0 && row < m_model->rowCount();
}

bool ProductTable::_is_cell(int row, int column) const {
    return _is_row(row) && is_grid_column(column);
}

std::optional<UnitValue> ProductTable::_default_unit() const {
    if (!m_default_unit_id.has_value()) {
        return std::nullopt;
    }
    // The id is looked up among the current options, so a default whose id is not offered gives no
    // unit at all.
    for (const UnitValue& option : m_unit_options) {
        if (option.id == m_default_unit_id) {
            return option;
        }
    }
    return std::nullopt;
}

ProductRowData ProductTable::_new_blank_row() const {
    ProductRowData row;
    row.margin_percent = default_margin_percent();
    // Label and id are set together from the same option; without a default unit both keep the
    // values of a fresh ProductRowData.
    if (const std::optional<UnitValue> unit = _default_unit()) {
        row.unit_label = unit->label;
        row.unit_id = unit->id;
    }
    _initialize_amount_fields(row);
    return row;
}

int ProductTable::add_empty_row(std::optional<int> position) {
    // The model returns the index where the row landed; the next step uses that one, since
    // position may be empty.
    const int at = m_model->append_row(_new_blank_row(), position);
    _ensure_actions_widget(at);
    _emit_totals();
    return at;
}

int ProductTable::add_row_from_dict(const nlohmann::ordered_json& record, std::optional<int> insert_after) {
    ProductRowData row = _row_from_dict(record);
    _initialize_amount_fields(row);
    std::optional<int> position;
    if (insert_after.has_value()) {
        // Inserting after row 4 means position 5; without insert_after the position stays empty
        // and the place is left to the model.
        position = *insert_after + 1;
    }
    const int at = m_model->append_row(std::move(row), position);
    _ensure_actions_widget(at);
    _emit_totals();
    return at;
}

void ProductTable::duplicate_row(int row) {
    if (!_is_row(row)) {
        return;
    }
    // An independent clone goes directly below its source: duplicating row 4 asks for position 5.
    ProductRowData copy = m_model->row_data(row).clone();
    _initialize_amount_fields(copy);
    const int at = m_model->append_row(std::move(copy), row + 1);
    _ensure_actions_widget(at);
    _emit_totals();
}

// Common end of the three replace functions. It owns the rows it is given, so their amounts can be
// filled in before the model takes them over; an empty list leaves the grid with one blank row.
void ProductTable::_replace_with_records(std::vector<ProductRowData> rows) {
    for (ProductRowData& row : rows) {
        _initialize_amount_fields(row);
    }
    m_model->replace_all(std::move(rows));
    for (int row = 0; row < m_model->rowCount(); ++row) {
        _ensure_actions_widget(row);
    }
    _ensure_last_row_exists();
    _emit_totals();
}

void ProductTable::replace_with_rows(const std::vector<ProductRowData>& rows) {
    std::vector<ProductRowData> copies;
    copies.reserve(rows.size());
    for (const ProductRowData& row : rows) {
        // Cloned because the caller's rows are const, while the shared step changes the amounts.
        copies.push_back(row.clone());
    }
    _replace_with_records(std::move(copies));
}

void ProductTable::replace_with_dicts(const std::vector<nlohmann::ordered_json>& rows) {
    std::vector<ProductRowData> records;
    records.reserve(rows.size());
    for (const nlohmann::ordered_json& record : rows) {
        records.push_back(_row_from_dict(record));
    }
    _replace_with_records(std::move(records));
}

void ProductTable::replace_with_dicts(const nlohmann::ordered_json& rows) {
    std::vector<ProductRowData> records;
    // JSON that is not an array counts as an empty list, so the old rows still go and one blank
    // row remains.
    if (rows.is_array()) {
        records.reserve(rows.size());
        for (const nlohmann::ordered_json& record : rows) {
            records.push_back(_row_from_dict(record));
        }
    }
    _replace_with_records(std::move(records));
}

void ProductTable::clear_rows() {
    m_model->clear();
    _ensure_last_row_exists();
    _emit_totals();
}

void ProductTable::remove_rows(const QList<int>& rows) {
    if (rows.isEmpty()) {
        return;
    }
    std::vector<int> positions;
    for (int row : rows) {
        if (_is_row(row)) {
            positions.push_back(row);
        }
    }
    // std::unique drops only neighbouring duplicates, so it depends on this sort. In a grid of 10
    // rows, the request 2, 5, 3, 5, 9 becomes 9, 5, 3, 2.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    {
        // Highest first, so earlier removals do not shift later ones; neighbouring positions
        // go in one step.
        const BulkScope bulk(m_bulk_depth);
        size_t i = 0;
        while (i < positions.size()) {
            size_t j = i;
            while (j + 1 < positions.size() && positions[j + 1] == positions[j] - 1) {
                ++j;
            }
            // Positions descend, so j marks the lowest row of the run. For 9, 5, 3, 2 the calls
            // are (9, 1), (5, 1) and (2, 2).
            const int first = positions[j];
            const int count = positions[i] - positions[j] + 1;
            m_model->remove_row_range(first, count);
            i = j + 1;
        }
    }
    _ensure_last_row_exists();
    _emit_totals();
}

void ProductTable::delete_selected_row() {
    const int row = currentRow();
    if (row >= 0) {
        m_model->remove_row(row);
    }
    _ensure_last_row_exists();
}

void ProductTable::_ensure_last_row_exists() {
    if (m_model->rowCount() == 0) {
        add_empty_row();
    }
}

void ProductTable::_ensure_actions_widget(int row) {
    // The actions delegate paints the buttons of every row; a row needs nothing of its own.
    Q_UNUSED(row);
}

int ProductTable::rowCount() const {
    return m_model->rowCount();
}

int ProductTable::columnCount() const {
    return m_model->columnCount();
}

int ProductTable::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ProductTable::setRowCount(int count) {
    // Zero is the one count accepted, and rowCount() is 1 afterwards, because clear_rows() puts a
    // blank row back.
    if (count != 0) {
        throw std::invalid_argument("setRowCount is only supported for count=0");
    }
    clear_rows();
}

std::vector<ProductRowData> ProductTable::iterate_rows() const {
    // Returned by value: changing the result does not touch the grid.
    return m_model->rows();
}

void ProductTable::ensure_selection(int row) {
    if (_is_row(row)) {
        selectRow(row);
    }
}

QModelIndex ProductTable::current_model_index() const {
    return currentIndex();
}

} // namespace taldor
