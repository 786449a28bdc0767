#pragma once

#include "labels/item_search_dialog.h"

class QPushButton;
class QSpinBox;

namespace taldor {

// "Печать этикетки (поиск)": finds one item by barcode or code and takes the label kind, the
// old price and the number of copies. OK accepts only after a successful search.
class PrintLabelDialog : public ItemSearchDialog {
    Q_OBJECT

public:
    PrintLabelDialog(int price_decimals, ItemSearchServices services, QWidget* parent = nullptr);

    struct ResultValues {
        nlohmann::json fetched;
        QString template_kind;
        double old_price = 0.0;
        int copies = 1;
    };
    ResultValues result_values() const;

    QSpinBox* copies_box() const { return m_copies; }
    QPushButton* ok_button() const { return m_ok; }
    QPushButton* find_button() const { return m_find; }

public slots:
    void accept() override;

protected:
    void on_empty_search() override;
    void on_not_found() override;

private:
    QSpinBox* m_copies = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_find = nullptr;
};

} // namespace taldor
