#pragma once

#include "product_table/product_row.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QList>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace taldor {

// The rows of the product grid. The model does no arithmetic and no parsing of its own: its
// owner formats numbers for display, coerces incoming values into a row and reacts after a
// change.
class ProductTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // What the model asks of the grid that owns it.
    class Owner {
    public:
        virtual QString _format_quantity(double value) const = 0;
        virtual QString _format_money(double value) const = 0;
        virtual QString _format_margin(double value) const = 0;
        // Writes the value into the row's field(s) of that column; true when the row changed.
        virtual bool _assign_value(ProductRowData& row, int column, const QVariant& value) = 0;
        // Runs after a successful assignment: dependent recalculation and totals.
        virtual void _on_row_value_changed(int row_index, int column) = 0;

    protected:
        ~Owner() = default;
    };

    // `owner` must outlive the model; `parent` is normally the owner itself.
    ProductTableModel(Owner* owner, QObject* parent);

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

    // The record itself. Callers that change its fields emit the cell changes themselves.
    // The position must be valid.
    ProductRowData& row_data(int position);
    const ProductRowData& row_data(int position) const;
    const std::vector<ProductRowData>& rows() const { return m_rows; }

    // dataChanged for one cell with the given roles.
    void emit_cell_changed(int row, int column, const QList<int>& roles);

private:
    QVariant display_value(const ProductRowData& row, int column) const;
    QVariant edit_value(const ProductRowData& row, int column) const;

    Owner* m_owner;
    std::vector<ProductRowData> m_rows;
    std::map<std::pair<int, int>, QBrush> m_backgrounds;
};

} // namespace taldor
