#pragma once

#include "labels/found_item.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace taldor {

class NoScrollSpinBox;

// What the item dialogs need from the rest of the program, which they come before.
struct ItemSearchServices {
    // The extended entry of the item whose barcode (or, with `by_code`, code) is `value`; none
    // when the service does not know it. Throws an error whose text can be shown.
    std::function<std::optional<nlohmann::json>(const QString& value, bool by_code)> search_item_info;
    // The current and the previous price of an item's price history. Throws an error whose
    // text says why the history could not be read.
    std::function<PriceLogValues(qint64 item_id)> price_log_values;
    // The template kind the dialog opened with last time, and storing a new one.
    std::function<QString()> stored_template_kind;
    std::function<void(const QString&)> store_template_kind;
};

// The part the set-price and print dialogs share: the search method, the search field, the
// information panel, the template list and the old-price box, and the search itself. The
// search runs once per Enter (a second Enter while a search is still running is ignored);
// Enter in the search field never closes the dialog.
class ItemSearchDialog : public QDialog {
    Q_OBJECT

public:
    // "item" or "price", from the template list.
    QString template_kind() const;
    // The entry of the last successful search; empty until there was one.
    const nlohmann::json& fetched() const { return m_fetched; }
    // The old-price box, rounded with negatives clamped, visible or not.
    double old_price() const;
    // Runs the search for the text of the search field.
    void search();
    // Whether "По коду" is chosen.
    bool search_by_code() const;
    QRadioButton* by_code_button() const { return m_by_code; }

protected:
    ItemSearchDialog(int price_decimals, ItemSearchServices services, StockRounding stock_rounding,
                     QWidget* parent);

    QGroupBox* search_method_box();
    QLineEdit* search_edit() const { return m_search_edit; }
    QPlainTextEdit* info_panel() const { return m_info; }
    QComboBox* template_combo() const { return m_template_combo; }
    NoScrollSpinBox* old_price_box() const { return m_old_price; }
    QLabel* old_price_label() const { return m_old_price_label; }
    int price_decimals() const { return m_price_decimals; }
    // A price box as both dialogs have it: 0 to 1000000000, the price precision and step,
    // right-aligned, no arrows.
    NoScrollSpinBox* new_price_box();
    // Selects the stored template kind (anything unknown leaves "Ценник"), then shows the
    // old-price row only for "price" and stores every change at once. Call once the old-price
    // row is laid out.
    void start_template_memory();
    // Enter or Return pressed in `watched` (the search field, or a box registered with
    // watch_return); true when handled.
    virtual bool on_return_pressed(QObject* watched);
    void watch_return(QWidget* widget);

    virtual void on_empty_search() = 0;
    virtual void on_not_found() = 0;
    // After a successful search has filled the panel and the old-price box.
    virtual void on_found(const FoundItem& found);

    // Gives the search field the keyboard with its text selected, ready for the next scan.
    void focus_search_field();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_template_kind();
    void show_found(const FoundItem& found);

    int m_price_decimals;
    ItemSearchServices m_services;
    StockRounding m_stock_rounding;
    nlohmann::json m_fetched = nlohmann::json::object();
    bool m_search_running = false;

    QRadioButton* m_by_barcode = nullptr;
    QRadioButton* m_by_code = nullptr;
    QLineEdit* m_search_edit = nullptr;
    QPlainTextEdit* m_info = nullptr;
    QComboBox* m_template_combo = nullptr;
    NoScrollSpinBox* m_old_price = nullptr;
    QLabel* m_old_price_label = nullptr;
};

} // namespace taldor
