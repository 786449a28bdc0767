#pragma once

#include "product_table/product_table.h"
#include "purchase/purchase_context.h"
#include "purchase/reference_data.h"
#include "purchase/selection.h"
#include "purchase_core_fixture.h"
#include "service/api_client.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QTest>
#include <QWidget>
#include <memory>

namespace taldor::testing {

// The top bar and the grid as the main window builds them, a client of a running kolvex-local
// whose rate-limit waits take no real time, and settings a test may change.
struct PurchaseFixture {
    explicit PurchaseFixture(const KolvexLocal& service)
        : api(service.base_url(), QVariant(), time.timing()) {
        table = new ProductTable(&window);
        stock_combo = new QComboBox(&window);
        partner_combo = new QComboBox(&window);
        partner_combo->setEditable(true);
        partner_combo->setInsertPolicy(QComboBox::NoInsert);
        accept_only_entry_names(partner_combo);
        purchase_combo = new QComboBox(&window);
        purchase_combo->addItem(QStringLiteral("Создать новый"));
        QObject::connect(stock_combo, &QComboBox::currentIndexChanged, stock_combo,
                         [this](int index) { ReferenceData(context()).on_stock_changed(index); });
        settings.price_type_id = QStringLiteral("1");
        settings.partner_id = QStringLiteral("1");
        settings.config_path = QStringLiteral("/shop/config.ini");
    }

    PurchaseContext context() {
        PurchaseContext context;
        context.parent = &window;
        context.table = table;
        context.stock_combo = stock_combo;
        context.partner_combo = partner_combo;
        context.purchase_combo = purchase_combo;
        context.api = [this]() -> ApiClient& { return api; };
        context.settings = [this] { return settings; };
        return context;
    }

    ReferenceData reference() { return ReferenceData(context()); }

    // Adds a stock entry without the document reload that choosing a stock starts.
    void add_stock(const QVariant& id) {
        const QSignalBlocker blocker(stock_combo);
        stock_combo->addItem(QStringLiteral("Склад"), id);
    }

    // Entry texts of a selector.
    static QStringList texts(const QComboBox* combo) {
        QStringList list;
        for (int index = 0; index < combo->count(); ++index) {
            list.append(combo->itemText(index));
        }
        return list;
    }

    QWidget window;
    ProductTable* table = nullptr;
    QComboBox* stock_combo = nullptr;
    QComboBox* partner_combo = nullptr;
    QComboBox* purchase_combo = nullptr;
    FakeTime time;
    ApiClient api;
    PurchaseSettings settings;
};

// Records the title and message ("title | message") of every busy dialog shown while it lives.
class BusyDialogWatcher : public QObject {
public:
    BusyDialogWatcher() { QCoreApplication::instance()->installEventFilter(this); }
    ~BusyDialogWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }

    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(watched)) {
                seen.append(dialog->windowTitle() + QStringLiteral(" | ") + dialog->labelText());
            }
        }
        return false;
    }
};

} // namespace taldor::testing
