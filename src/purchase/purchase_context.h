#pragma once

#include "labels/label_file.h"
#include "purchase/item_import.h"

#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QWidget;

namespace taldor {

class ApiClient;
class ProductTable;

// The configuration values the purchase commands read, as the main window holds them now.
struct PurchaseSettings {
    int default_unit_id = 1;             // [defaults] unit_id
    std::optional<int> default_stock_id; // [defaults] default_stock_id
    QString partner_id;                  // [defaults] partner_id, as written
    QString price_type_id;               // [defaults] price_type_id, as written
    int cost_price_decimals = 0;         // [defaults] decimal_places_price_cost
    QString config_path;                 // full path of config.ini, for messages
    // A new purchase document's header fields, as written ([defaults]; unreadable gives 1).
    QString currency_id;
    QString vat_calculation_type;
    QString attached_user_id;
    ImportSettings import;     // the item import's settings, also the check's matching field
    QString base_dir;          // the folder of config.ini; backups go to its "backups" folder
    PrintingSettings printing; // [printing], for the label files
};

// What the purchase commands work with instead of the whole main window: its widgets, a way
// to reach its current client (replaced when the settings change) and its current settings.
// Everything here belongs to the GUI thread; service calls get plain copies.
struct PurchaseContext {
    QWidget* parent = nullptr; // parent of boxes and busy dialogs
    ProductTable* table = nullptr;
    QComboBox* stock_combo = nullptr;
    QComboBox* partner_combo = nullptr;
    QComboBox* purchase_combo = nullptr;
    std::function<ApiClient&()> api;
    std::function<PurchaseSettings()> settings;
    // Writes the table to its autosave at once. A command that changed the table (rows sent
    // and removed, barcodes filled in) calls it when it ends, before its final box, so that a
    // process lost afterwards brings back neither sent rows nor older ones. May be empty.
    std::function<void()> save_table;
};

// Calls `context.save_table` when it is set.
inline void save_table_now(const PurchaseContext& context) {
    if (context.save_table) {
        context.save_table();
    }
}

} // namespace taldor
