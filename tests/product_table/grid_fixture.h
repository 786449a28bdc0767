#pragma once

#include "product_table/product_table.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QPair>
#include <QTest>
#include <QVariant>
#include <memory>
#include <nlohmann/json.hpp>

namespace taldor::testing {

// Cells written into a row before a case runs: (column, value) in order.
using Writes = QList<QPair<int, QVariant>>;

// A product grid configured the way the main window configures it, with the model checked by
// QAbstractItemModelTester for as long as it lives.
struct GridFixture {
    explicit GridFixture(int qty_decimals = 0, int cost_price_decimals = 0, double default_margin = 0.0)
        : table(std::make_unique<ProductTable>()) {
        table->set_default_margin(default_margin);
        table->apply_default_margin_to_blank_rows();
        table->configure_numeric_precision(qty_decimals, cost_price_decimals);
        tester = std::make_unique<QAbstractItemModelTester>(
            table->product_model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    ProductTable& operator*() { return *table; }
    ProductTable* operator->() { return table.get(); }

    // Shows the grid wide enough for every column, so editors open and clicks land.
    void show() {
        table->resize(19 * 110 + 120, 400);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    }

    QString display(int row, int column) const {
        return table->product_model()->index(row, column).data(Qt::DisplayRole).toString();
    }
    QVariant edit(int row, int column) const {
        return table->product_model()->index(row, column).data(Qt::EditRole);
    }
    const ProductRowData& row(int position) const { return table->product_model()->row_data(position); }

    std::unique_ptr<ProductTable> table;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Gives the grid at least as many rows as names and writes the names into them from the top.
inline void fill_names(ProductTable& table, const QStringList& names) {
    while (table.rowCount() < names.size()) {
        table.add_empty_row();
    }
    for (int row = 0; row < names.size(); ++row) {
        table.set_text(row, COL_NAME, names.at(row));
    }
}

inline QStringList names_of(const ProductTable& table) {
    QStringList names;
    for (int row = 0; row < table.rowCount(); ++row) {
        names.append(table.get_text(row, COL_NAME));
    }
    return names;
}

// Types text key by key; characters that QTest cannot map to keys go as key events carrying
// only their text, as an input method delivers them.
inline void type_text(QWidget* widget, const QString& text) {
    for (const QChar character : text) {
        if (character.unicode() < 0x80) {
            QTest::keyClick(widget, character.toLatin1());
        } else {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(widget, &press);
            QApplication::sendEvent(widget, &release);
        }
    }
}

// Lets zero-delay timers and queued calls run.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace taldor::testing
