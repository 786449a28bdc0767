#pragma once

#include "product_table/grid_settings.h"
#include "product_table/product_row.h"
#include "product_table/row_arithmetic.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QList>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace taldor {

// The rows of the product grid and the settings of their arithmetic. Every change of a cell
// passes setData, which coerces the value into the row (assign_value), derives the dependent
// values (derive_after_change) and reports each changed cell. Needs no widget.
class ProductTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ProductTableModel(QObject* parent = nullptr);

    const GridSettings& settings() const { return m_settings; }
    // Takes new settings; the caller refreshes what depends on them (see ProductTable).
    void set_settings(const GridSettings& settings) { m_settings = settings; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The single entry for every change of a cell; only the edit role is accepted. Does not
    // consult flags, so code may write the read-only columns.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Highlights, keyed by position: inserting or removing rows neither moves nor clears them.
    // An empty brush removes the highlight.
    void set_background(int row, int column, const QBrush& brush);
    // No columns: every highlight; otherwise those of the given columns.
    void clear_backgrounds(const std::optional<QList<int>>& columns = std::nullopt);
    bool has_background(int row, int column) const;

    // Inserts at `position` clamped to 0 ... rowCount() (default: after the last row);
    // returns the position used.
    int append_row(ProductRowData row, std::optional<int> position = std::nullopt);
    // Out-of-range positions are ignored.
    void remove_row(int position);
    // Removes `count` rows from `first` in one step; the range is cut to the rows present.
    void remove_row_range(int first, int count);
    // One reset; nothing at all when there are no rows.
    void clear();
    // One reset, also for an empty sequence; the rows become exactly the given records.
    void replace_all(std::vector<ProductRowData> rows);

    // The record itself (read only; changes go through setData or update_row). The position
    // must be valid.
    const ProductRowData& row_data(int position) const;
    const std::vector<ProductRowData>& rows() const { return m_rows; }

    // Runs `change` on the record at `position` and reports the columns it says it changed.
    // Out-of-range positions are ignored.
    void update_row(int position, const std::function<ColumnSet(ProductRowData&)>& change);
    // The same for every row, with one report over the whole grid when anything changed.
    void update_all_rows(const std::function<ColumnSet(ProductRowData&)>& change);

    // dataChanged for one cell with the given roles.
    void emit_cell_changed(int row, int column, const QList<int>& roles);

signals:
    // After a cell took a new value through setData and its dependent values followed.
    void rowValueChanged(int row, int column);

private:
    QVariant display_value(const ProductRowData& row, int column) const;
    QVariant edit_value(const ProductRowData& row, int column) const;

    void emit_columns_changed(int row, const ColumnSet& columns);

    GridSettings m_settings;
    std::vector<ProductRowData> m_rows;
    std::map<std::pair<int, int>, QBrush> m_backgrounds;
};

} // namespace taldor
