#pragma once

#include "app/config_utils.h"
#include "labels/price_log_values.h"
#include "product_table/product_table.h"
#include "purchase/purchase_context.h"
#include "service/api_timing.h"
#include "update/update_client.h"

#include <QAction>
#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;

namespace taldor {

class ApiClient;
class TableAutosave;

// The program's main window: owns the configuration, the product table, the selection boxes
// of the top bar, the commands and the footer with the totals. Its operations stay thin; the
// work lives in the rooms of the subsystems.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // `timing` is the clock and the sleep of every client the window builds (tests pass a
    // clock that moves only when the client sleeps). `updates` is the update client the update
    // checks use; without one they find the component unavailable (silently, after start).
    explicit MainWindow(const QString& config_path, ApiTiming timing = ApiTiming::real(),
                        update::UpdateComponent updates = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The toolbar's commands, rebuilt with the toolbar.
    struct ToolbarCommands {
        QAction* add_row = nullptr;
        QAction* delete_selected = nullptr;
        QAction* export_json = nullptr;
        QAction* export_excel = nullptr;
        QAction* import_json = nullptr;
        QAction* import_excel = nullptr;
        QAction* reload_groups = nullptr;
        QAction* reload_partners = nullptr;
        QAction* reload_purchases = nullptr;
        QAction* print_by_search = nullptr;
        QAction* set_price = nullptr;
        QAction* clear_table = nullptr;
        QAction* check_updates = nullptr;
        QAction* open_settings = nullptr;
    };
    QToolBar* toolbar() const { return m_toolbar; }

    // What tests look at and work with inside the window; the program itself never uses it.
    struct TestView {
        ProductTable* table;
        const QComboBox* stock_combo;
        const QComboBox* partner_combo;
        const QComboBox* purchase_combo;
        const ToolbarCommands& commands;
        QAction* add_to_doc_act;
        const QHash<int, QAction*>& column_actions;
        const QLabel* totals_label;
        const QTimer* column_state_save_timer;
        const ApiClient* api_client;
        const QString& config_path;
        int cost_price_decimals;
        TableAutosave* autosave;
        const QTimer* update_check_timer;
    };
    TestView test_view();

    // ---- Footer and totals ----
    void _ensure_table_footer();
    void _update_totals_label();
    void _on_table_totals_changed(double qty_total, double cost_total, double price_total);
    QString totals_text() const;

    // ---- Configuration ----
    void _apply_defaults_config();
    void _apply_variation_presets();
    void open_config_dialog();

    // ---- Toolbar ----
    void _setup_toolbar();
    QToolButton* _add_menu_tool(QToolBar* toolbar, const QString& title, const QList<QAction*>& actions);
    void _refresh_toolbar();
    void _on_clear_table_requested();

    // ---- Column layout ----
    void _add_column_visibility_controls(QToolBar* toolbar);
    void _apply_table_column_config();
    void _initialize_column_state_tracking();
    void _on_table_column_visibility_changed(int column, bool visible);
    void _on_table_column_width_changed(int column, int width);
    void _schedule_column_state_save();
    void _save_table_column_state();
    void _refresh_column_actions_state();

    // ---- Variations ----
    std::optional<ProductTable::VariationChoice> _pick_variations_for_row(int row);

    // ---- Service client ----
    void _create_api_client();

    // ---- Reference data and selections (the purchase room does the work) ----
    void reload_units();
    void reload_groups();
    void reload_stocks();
    void reload_partners();
    void reload_purchase_docs(bool preserve_selection = true, const QVariant& selected_id = QVariant());
    void _on_stock_changed(int index);
    std::optional<qint64> _selected_stock_id() const;
    void _select_stock_by_id(const QVariant& stock_id);
    std::optional<qint64> _selected_partner_id() const;
    void _select_partner_by_id(const QVariant& partner_id);
    std::optional<qint64> _selected_purchase_doc_id() const;
    void _select_purchase_doc_by_id(const QVariant& document_id);
    std::optional<qint64> _price_type_id() const;
    PurchaseSettings _purchase_settings() const;
    ImportSettings _import_settings() const;
    PurchaseContext _purchase_context();

    // ---- Item lookup ----
    void _on_barcode_entered(int row, const QString& text);
    void _on_code_entered(int row, const QString& text);
    std::optional<nlohmann::json> _search_item_info(const QString& value, bool by_code);

    // ---- Upload, purchase document and barcodes (the purchase room does the work) ----
    void _on_generate_barcodes_requested();
    void generate_barcodes_for_empty();
    void _on_upload_requested();
    void upload_to_kolvex();
    void _on_add_to_document_requested();
    void _add_rows_to_document();
    std::optional<qint64> _ensure_purchase_document(qint64 stock_id);
    QString _backup_table(const QString& prefix);

    // ---- Label files ----
    QString _printing_output_path(const QString& template_kind) const;
    // Writes the label file of one extended item entry and confirms it; throws LabelFileError
    // with the text to show when the entry is unusable or the file cannot be written.
    void _print_label_for_fetched(const nlohmann::json& fetched, const QString& template_kind,
                                  double old_price, int copies);
    PrintingSettings _printing_settings() const;

    // ---- Prices and labels of one item ----
    void _open_print_by_search_dialog();
    void _open_set_price_dialog();
    std::vector<nlohmann::json> _fetch_item_price_log(qint64 item_id, qint64 price_type_id);
    static PriceLogValues _resolve_price_log_values(const std::vector<nlohmann::json>& entries);
    void _handle_set_price_flow(bool by_code, const QString& search, double new_price, double old_price,
                                const nlohmann::json& fetched, const QString& template_kind);

    // ---- Commands that the exchange and update subsystems carry out ----
    void export_json();
    void export_excel();
    void import_json();
    void import_excel();
    void check_for_updates(bool silent);
    // Schedules the silent update check once, `delay_ms` from now.
    void _schedule_silent_update_check(int delay_ms);

    // ---- Autosave of the table (autosave.json beside config.ini) ----
    // Restores the table from the autosave and saves it a moment after each change.
    void _start_table_autosave();
    // Writes the table to the autosave now (closing the window).
    void _save_table_autosave();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_central_widget();
    void _create_footer_actions();
    QAction* _new_command(const QString& text, const QKeySequence& shortcut,
                          const std::function<void()>& handler);
    void _add_row_keeping_column();

    struct Totals {
        double qty = 0.0;
        double cost = 0.0;
        double price = 0.0;
    };

    ProductTable* m_table = nullptr;
    QComboBox* m_stock_combo = nullptr;
    QComboBox* m_partner_combo = nullptr;
    QComboBox* m_purchase_combo = nullptr;
    QAction* m_gen_barcode_act = nullptr;
    QAction* m_upload_act = nullptr;
    QAction* m_add_to_doc_act = nullptr;

    QWidget* m_table_footer_widget = nullptr;
    QPushButton* m_footer_generate_btn = nullptr;
    QPushButton* m_footer_upload_btn = nullptr;
    QPushButton* m_footer_add_to_doc_btn = nullptr;
    QLabel* m_totals_label = nullptr;
    Totals m_last_totals;

    QStringList m_last_variation_colors;
    QStringList m_last_variation_sizes;
    int m_default_unit_id_value = 1;
    std::optional<int> m_default_stock_id;
    QString m_import_comparation_value = QStringLiteral("Barcode");
    QString m_import_group_separator = QStringLiteral("/");
    QString m_import_barcode_separator = QStringLiteral(",");
    int m_cost_price_decimals = 0;
    QSet<int> m_required_columns;
    QTimer* m_column_state_save_timer = nullptr;
    bool m_applying_column_state = false;
    QString m_config_path;
    ConfigDict m_config;
    // The clock of every client built here, and the one client of the service, replaced when
    // the settings are accepted.
    ApiTiming m_api_timing;
    std::unique_ptr<ApiClient> m_api_client;
    TableAutosave* m_autosave = nullptr;
    // The update client of the checks and the single shot of the silent check after start.
    update::UpdateComponent m_update_component;
    QTimer* m_update_check_timer = nullptr;

    ToolbarCommands m_commands;
    QHash<int, QAction*> m_column_actions;
    QToolBar* m_toolbar = nullptr;
    QList<QAction*> m_window_registered_actions;
};

} // namespace taldor
