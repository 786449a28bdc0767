#pragma once

#include "product_table/columns.h"
#include "product_table/mass_update.h"
#include "product_table/product_row.h"
#include "product_table/product_table_model.h"
#include "product_table/row_actions_delegate.h"
#include "product_table/unit_value.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>
#include <vector>

class QMenu;

namespace taldor {

class LineEditDelegate;
class NumericLineEditDelegate;
class UnitDelegate;
class GroupDelegate;
class BarcodeDelegate;
class CodeDelegate;
class IcpsDelegate;

// The rows that carry one primary barcode, as barcodes_map gives them.
struct BarcodeRows {
    QString barcode;
    QList<int> rows; // ascending positions

    friend bool operator==(const BarcodeRows&, const BarcodeRows&) = default;
};

// The product grid: a table view over one ProductTableModel, with the totals, the typed cell
// accessors, the row operations and the row dictionary. The arithmetic itself lives in
// row_arithmetic.h and row_dict.h and works on plain rows; the operations here are thin calls
// on the model's rows. It always holds at least one row.
class ProductTable : public QTableView {
    Q_OBJECT

public:
    static constexpr int COL_ARTICUL = taldor::COL_ARTICUL;
    static constexpr int COL_NAME = taldor::COL_NAME;
    static constexpr int COL_DESCRIPTION = taldor::COL_DESCRIPTION;
    static constexpr int COL_GROUP = taldor::COL_GROUP;
    static constexpr int COL_COLOR = taldor::COL_COLOR;
    static constexpr int COL_SIZE = taldor::COL_SIZE;
    static constexpr int COL_UNIT = taldor::COL_UNIT;
    static constexpr int COL_QTY = taldor::COL_QTY;
    static constexpr int COL_COST = taldor::COL_COST;
    static constexpr int COL_LAST_PURCHASE_COST = taldor::COL_LAST_PURCHASE_COST;
    static constexpr int COL_MARGIN = taldor::COL_MARGIN;
    static constexpr int COL_PRICE = taldor::COL_PRICE;
    static constexpr int COL_COST_AMOUNT = taldor::COL_COST_AMOUNT;
    static constexpr int COL_PRICE_AMOUNT = taldor::COL_PRICE_AMOUNT;
    static constexpr int COL_BARCODE = taldor::COL_BARCODE;
    static constexpr int COL_CODE = taldor::COL_CODE;
    static constexpr int COL_ICPS = taldor::COL_ICPS;
    static constexpr int COL_ID = taldor::COL_ID;
    static constexpr int COL_ACTIONS = taldor::COL_ACTIONS;

    // The header texts, in column order.
    const QStringList headers = HEADERS;

    // The user's choice of variations: (colours, sizes).
    using VariationChoice = std::pair<QStringList, QStringList>;
    // Asks for the variations of a row; no value when the user cancelled.
    using VariationPicker = std::function<std::optional<VariationChoice>(int row)>;

    explicit ProductTable(QWidget* parent = nullptr);
    ~ProductTable() override;

    ProductTableModel* product_model() const { return m_model; }

    // ---- Rows (positions are 0-based) ----
    int add_empty_row(std::optional<int> position = std::nullopt);
    int add_row_from_dict(const nlohmann::ordered_json& data, std::optional<int> insert_after = std::nullopt);
    void replace_with_rows(const std::vector<ProductRowData>& rows);
    void replace_with_dicts(const std::vector<nlohmann::ordered_json>& rows);
    // A JSON array of row dictionaries; anything else counts as no rows.
    void replace_with_dicts(const nlohmann::ordered_json& rows);
    void clear_rows();
    void remove_rows(const QList<int>& rows);
    void delete_selected_row();
    void duplicate_row(int row);
    int rowCount() const;
    int columnCount() const;
    int currentRow() const;
    // Only 0 is accepted (clears as clear_rows does); any other count throws
    // std::invalid_argument("setRowCount is only supported for count=0").
    void setRowCount(int count);
    nlohmann::ordered_json row_to_dict(int row) const;
    std::vector<nlohmann::ordered_json> rows_as_dicts() const;
    // The same dictionaries as a JSON array (JSON export, backups).
    nlohmann::ordered_json to_json_list() const;
    // A snapshot of the records: a copy that stays valid whatever happens to the grid, for
    // example on a worker thread that builds a payload while the user goes on editing.
    std::vector<ProductRowData> iterate_rows() const;
    void ensure_selection(int row);
    QModelIndex current_model_index() const;

    // ---- Arithmetic settings and totals ----
    int qty_decimals() const { return m_model->settings().qty_decimals; }
    int cost_price_decimals() const { return m_model->settings().cost_price_decimals; }
    double default_margin_percent() const { return m_model->settings().default_margin_percent; }
    // Decimals and default mark-up, as the row arithmetic takes them.
    const GridSettings& grid_settings() const { return m_model->settings(); }
    void configure_numeric_precision(int qty_decimals, int cost_price_decimals);
    // Not a number gives 0; clamped to 0 ... 1000.
    void set_default_margin(const QVariant& value);
    void apply_default_margin_to_blank_rows();
    void emit_totals();

    // ---- Typed accessors (rows outside the grid read as empty and are not written) ----
    QString get_text(int row, int column) const;
    void set_text(int row, int column, const QVariant& value);
    double get_number(int row, int column) const;
    void set_number(int row, int column, const QVariant& value);
    void set_last_purchase_cost(int row, const QString& value);
    UnitValue get_unit(int row) const;
    void set_unit(int row, const QString& label, std::optional<int> unit_id);

    // ---- Barcodes and highlights ----
    // Primary barcode (the text before the first comma, trimmed) -> ascending row positions,
    // in the order of each barcode's first row; rows without a barcode are left out.
    QList<BarcodeRows> barcodes_map() const;
    // `color` is a colour name such as "#ffebee"; empty text removes the highlight.
    void set_cell_highlight(int row, int column, const QString& color);
    // No columns: every highlight; otherwise those of the given columns.
    void clear_highlights(const std::optional<QList<int>>& columns = std::nullopt);
    void clear_barcode_highlight();
    void highlight_duplicate_barcodes(const QList<BarcodeRows>& duplicates);

    // ---- Options ----
    void set_group_options(const QStringList& options);
    // `default_unit_id`: empty clears the default unit.
    void set_unit_options(const QList<UnitValue>& options, const QVariant& default_unit_id = QVariant());
    // Empty clears the default unit; otherwise taken as a whole number.
    void set_default_unit_id(const QVariant& unit_id);
    void set_variation_presets(const QList<QStringList>& colors, const QList<QStringList>& sizes);
    void set_variation_picker(VariationPicker picker);

    const QStringList& group_options() const { return m_group_options; }
    const QList<UnitValue>& unit_options() const { return m_unit_options; }
    std::optional<int> default_unit_id() const { return m_default_unit_id; }
    const QList<QStringList>& variation_color_presets() const { return m_variation_color_presets; }
    const QList<QStringList>& variation_size_presets() const { return m_variation_size_presets; }
    bool has_variation_picker() const { return static_cast<bool>(m_variation_picker); }

    // ---- Row arithmetic: the operations the model, the editors and the other parts of the
    // grid rely on ----
    QString _format_quantity(double value) const;
    QString _format_money(double value) const;
    QString _format_margin(double value) const;
    bool _assign_value(ProductRowData& row, int column, const QVariant& value) const;
    // The derivations after a change of `column` in `row_index`, then the totals.
    void _on_row_value_changed(int row_index, int column);
    // Converted to a double (not a number: 0.0) and rounded to cost_price_decimals.
    double _round_cost_price(const QVariant& value) const;
    double _round_cost_price(double value) const;
    void _initialize_amount_fields(ProductRowData& row) const;
    void _recalculate_amounts(int row);
    void _update_cost_from_amount(int row);
    void _update_price_from_amount(int row);
    void _update_price_from_margin(int row);
    void _update_margin_from_price(int row);
    void _emit_totals();

    // ---- Row operations inside the grid ----
    ProductRowData _row_from_dict(const nlohmann::ordered_json& data) const;
    void _ensure_actions_widget(int row);
    void _ensure_last_row_exists();
    void _apply_default_units_to_rows();
    void _create_variations(int row, const QStringList& colors, const QStringList& sizes);
    void _on_barcode_committed(const QPersistentModelIndex& index, const QString& text);
    void _on_code_committed(const QPersistentModelIndex& index, const QString& text);
    void _on_duplicate_clicked(const QPersistentModelIndex& index);
    void _on_variations_clicked(const QPersistentModelIndex& index);
    void _on_delete_clicked(const QPersistentModelIndex& index);

    RowActionsDelegate* actions_delegate() const { return m_actions_delegate; }

    // ---- Column layout ----
    // Takes the place of the view's own: hides or shows the column and emits
    // columnVisibilityChanged(column, !hide) when its visibility really changed. A column shown
    // again gets a usable width back, never 0.
    void setColumnHidden(int column, bool hide);
    // {"widths": {"0": 110, ...}, "hidden": {"0": false, ...}} for every column in index order,
    // read from the header; a hidden column has the width 0. Without a model both are empty.
    nlohmann::ordered_json column_state() const;
    // column_state() in its stored one-line form (see column_state_text in column_state.h).
    QString column_state_text() const;
    // Applies a stored column state: widths above 0 first, then visibility; members that are
    // not usable are skipped one by one, columns not mentioned are left alone. Columns in
    // `enforce_visible` stay shown whatever the state says. Uses the view's own hiding, so no
    // columnVisibilityChanged is emitted (columnWidthChanged may be).
    void apply_column_state(const nlohmann::ordered_json& state, const QSet<int>& enforce_visible = {});

    // ---- Header menu and mass update ----
    // The set-value dialog for one column (nothing for read-only columns).
    void _show_set_value_dialog(int column);
    // Sets or changes `column` in every row, blank rows included. Numeric columns need a
    // number and use `mode`; other columns take `text_value` (mode and number unused). Results
    // that are not finite are refused as a whole with the warning "Некорректное числовое
    // значение." and no cell changes; read-only columns are never written. Returns whether the
    // update ran.
    bool _apply_mass_update(int column, MassUpdateMode mode, std::optional<double> numeric_value,
                            const QString& text_value);
    // The header menu; null until it first opens.
    QMenu* header_menu() const { return m_header_menu; }

    // The grid has no type-ahead search: a scanner's digits typed while no editor is open must
    // never jump to (and open) the row whose cell begins with them.
    void keyboardSearch(const QString& search) override;

signals:
    void barcodeEntered(int row, const QString& text);
    void codeEntered(int row, const QString& text);
    void columnVisibilityChanged(int column, bool visible);
    void columnWidthChanged(int column, int width);
    void totalsChanged(double qty_total, double cost_total, double price_total);

protected slots:
    // Reaction to a resized header section.
    void _on_section_resized(int logical_index, int old_size, int new_size);
    // Right click on the column header.
    virtual void _on_header_context_menu(const QPoint& pos);

private:
    void _setup_view();
    void _create_delegates();
    void _on_current_changed(const QModelIndex& current, const QModelIndex& previous);
    void _activate_cell(const QPersistentModelIndex& index);
    void _on_rows_inserted(const QModelIndex& parent, int first, int last);
    void _on_rows_removed(const QModelIndex& parent, int first, int last);
    void _on_model_value_changed(int row_index, int column);
    void _on_row_action(const QPersistentModelIndex& index, RowAction action);
    void _replace_with_records(std::vector<ProductRowData> rows);
    bool _is_cell(int row, int column) const;
    bool _is_row(int row) const;
    ProductRowData _new_blank_row() const;
    std::optional<UnitValue> _default_unit() const;

    ProductTableModel* m_model = nullptr;

    // While a bulk operation runs, row insertions and removals leave the totals to it.
    int m_bulk_depth = 0;

    QStringList m_group_options;
    QList<UnitValue> m_unit_options;
    std::optional<int> m_default_unit_id;
    QList<QStringList> m_variation_color_presets;
    QList<QStringList> m_variation_size_presets;
    VariationPicker m_variation_picker;

    GroupDelegate* m_group_delegate = nullptr;
    UnitDelegate* m_unit_delegate = nullptr;
    NumericLineEditDelegate* m_qty_delegate = nullptr;
    NumericLineEditDelegate* m_cost_delegate = nullptr;
    NumericLineEditDelegate* m_margin_delegate = nullptr;
    NumericLineEditDelegate* m_price_delegate = nullptr;
    NumericLineEditDelegate* m_cost_amount_delegate = nullptr;
    NumericLineEditDelegate* m_price_amount_delegate = nullptr;
    RowActionsDelegate* m_actions_delegate = nullptr;

    QMenu* m_header_menu = nullptr;
    int m_header_menu_column = -1;
};

} // namespace taldor
