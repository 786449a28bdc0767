#pragma once

#include "labels/item_search_dialog.h"

class QPushButton;

namespace taldor {

// "Установка цены на товар": finds one item by barcode or code, shows its details and price
// history, and takes its new price and the label kind. Enter in the old-price box moves to the
// new-price box; Enter in the new-price box accepts.
class SetPriceDialog : public ItemSearchDialog {
    Q_OBJECT

public:
    SetPriceDialog(int price_decimals, ItemSearchServices services, QWidget* parent = nullptr);

    struct Values {
        bool by_code = false;
        QString search;
        double new_price = 0.0;
        double old_price = 0.0;
        nlohmann::json fetched;
        QString template_kind;
    };
    Values values() const;

    NoScrollSpinBox* new_price_spin() const { return m_new_price; }
    QPushButton* ok_button() const { return m_ok; }

protected:
    bool on_return_pressed(QObject* watched) override;
    void on_empty_search() override;
    void on_not_found() override;
    void on_found(const FoundItem& found) override;

private:
    NoScrollSpinBox* m_new_price = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace taldor
