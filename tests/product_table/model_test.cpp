/*
 * Checks what the model tells a view about its cells: header texts, the value behind each role,
 * item flags, and which writes it refuses. Most cases go through GridFixture, so values are
 * written by the table widget's setters and read back from its model. That covers the widget and
 * the model working together under a chosen numeric precision.
 */
#include "grid_fixture.h"
#include "product_table/columns.h"
#include "product_table/product_table_model.h"
#include "support/test_registry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace taldor;
using taldor::testing::GridFixture;

class ProductTableModelTest : public QObject {
    Q_OBJECT

private slots:
    void headersAndShape();
    void rolesFollowTheColumnKinds();
    void quantityDisplayAndEditDiffer_data();
    void quantityDisplayAndEditDiffer();
    void unchangedOrRefusedWritesSignalNothing();
    void readOnlyColumnsAreWritableFromCode();
};

void ProductTableModelTest::headersAndShape() {
    ProductTableModel model;
    QCOMPARE(model.columnCount(), 19);
    QCOMPARE(HEADERS.size(), 19);
    QCOMPARE(model.headerData(COL_ARTICUL, Qt::Horizontal).toString(), QStringLiteral("Артикул"));
    QCOMPARE(model.headerData(COL_LAST_PURCHASE_COST, Qt::Horizontal).toString(),
             QStringLiteral("Посл. закуп. стоим."));
    QCOMPARE(model.headerData(COL_ACTIONS, Qt::Horizontal).toString(), QStringLiteral("Действия"));
    model.append_row(ProductRowData{});
    // A valid parent index must report no children, otherwise views would treat the cell as a
    // branch of a tree.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0); // flat
    ProductTable table;
    QCOMPARE(table.headers, HEADERS);
    // Pins the column's number as well as its name, so inserting a column before it fails here.
    QCOMPARE(ProductTable::COL_PRICE_AMOUNT, 13);
}

void ProductTableModelTest::rolesFollowTheColumnKinds() {
    // Row 0 is used without adding a row, so the cases with this fixture rely on a new grid
    // already having one.
    GridFixture grid(0, 2);
    ProductTable& table = *grid;
    table.set_unit(0, QStringLiteral("шт"), 7);
    table.set_number(0, COL_COST, 12.5);
    table.set_text(0, COL_NAME, QStringLiteral("Платье"));
    ProductTableModel* model = table.product_model();

    QCOMPARE(model->index(0, COL_UNIT).data(Qt::DisplayRole).toString(), QStringLiteral("шт"));
    QCOMPARE(model->index(0, COL_UNIT).data(Qt::EditRole).toString(), QStringLiteral("шт"));
    // The unit cell carries two values: its text for display and editing, and its numeric id under
    // the user role. Columns without an id return an invalid variant for that role.
    QCOMPARE(model->index(0, COL_UNIT).data(Qt::UserRole).toInt(), 7);
    QVERIFY(!model->index(0, COL_NAME).data(Qt::UserRole).isValid());
    QCOMPARE(model->index(0, COL_COST).data(Qt::DisplayRole).toString(), QStringLiteral("12.5"));
    // Editors receive a real number rather than the formatted display text.
    QCOMPARE(model->index(0, COL_COST).data(Qt::EditRole).typeId(), QMetaType::Double);
    QCOMPARE(model->index(0, COL_NAME).data(Qt::EditRole).toString(), QStringLiteral("Платье"));
    QVERIFY(!model->index(0, COL_ACTIONS).data(Qt::DisplayRole).isValid());
    QVERIFY(!model->index(0, COL_ACTIONS).data(Qt::EditRole).isValid());
    QVERIFY(!model->index(0, COL_COST).data(Qt::TextAlignmentRole).isValid());
    QVERIFY(!model->index(0, COL_NAME).data(Qt::ToolTipRole).isValid());
    QVERIFY(!model->data(QModelIndex(), Qt::DisplayRole).isValid());

    // A missing id must come back as an invalid variant; a plain 0 could not be told from a real
    // id.
    table.set_unit(0, QStringLiteral("кг"), std::nullopt);
    QVERIFY(!model->index(0, COL_UNIT).data(Qt::UserRole).isValid());
}

// Precision 0 shows a zero quantity as an empty cell, while precision 2 shows "0" without padding
// it to "0.00". At precision 0 the value 2.5 appears as 2, not 3.
void ProductTableModelTest::quantityDisplayAndEditDiffer_data() {
    QTest::addColumn<int>("qty_decimals");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("shown");

    QTest::newRow("zero at precision 0 is empty") << 0 << 0.0 << QString();
    QTest::newRow("2.5 at precision 0 shows 2") << 0 << 2.5 << QStringLiteral("2");
    QTest::newRow("zero at precision 2 shows 0") << 2 << 0.0 << QStringLiteral("0");
}

void ProductTableModelTest::quantityDisplayAndEditDiffer() {
    QFETCH(int, qty_decimals);
    QFETCH(double, quantity);
    QFETCH(QString, shown);
    GridFixture grid(qty_decimals, 2);
    grid->set_number(0, COL_QTY, quantity);
    QCOMPARE(grid.display(0, COL_QTY), shown);
    // Precision limits only what is displayed. The 2.5 shown as "2" is still 2.5 for editing, so
    // opening the cell does not reveal a rounded quantity.
    QCOMPARE(grid.edit(0, COL_QTY).toDouble(), quantity);
}

void ProductTableModelTest::unchangedOrRefusedWritesSignalNothing() {
    GridFixture grid(0, 0);
    grid->set_number(0, COL_COST, 100);
    ProductTableModel* model = grid->product_model();
    // The spies start after the cost has been written, so that first write is not counted. Each
    // refused write must return false and stay silent both in the model and in the table's totals.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    QVERIFY(!model->setData(model->index(0, COL_COST), 100.0));                // the same value
    QVERIFY(!model->setData(model->index(0, COL_QTY), QStringLiteral("abc"))); // not a number
    QVERIFY(!model->setData(model->index(0, COL_ACTIONS), QStringLiteral("x")));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(totals.count(), 0);
}

// The missing editable flag keeps views from opening an editor, but setData does not refuse the
// write on that account, so code can still fill the id column. The id is trimmed on the way in: "
// 4711 " is shown as "4711".
void ProductTableModelTest::readOnlyColumnsAreWritableFromCode() {
    GridFixture grid;
    ProductTableModel* model = grid->product_model();
    const QModelIndex id = model->index(0, COL_ID);
    QVERIFY(!(model->flags(id) & Qt::ItemIsEditable));
    QVERIFY(model->flags(id) & Qt::ItemIsSelectable);
    QVERIFY(model->flags(model->index(0, COL_LAST_PURCHASE_COST)) & Qt::ItemIsEnabled);
    QVERIFY(!(model->flags(model->index(0, COL_ACTIONS)) & Qt::ItemIsEditable));
    QVERIFY(model->flags(model->index(0, COL_NAME)) & Qt::ItemIsEditable);
    // An invalid index gets no flags at all, not even enabled or selectable.
    QCOMPARE(model->flags(QModelIndex()), Qt::NoItemFlags);
    QVERIFY(model->setData(id, QStringLiteral(" 4711 ")));
    QCOMPARE(grid.display(0, COL_ID), QStringLiteral("4711"));
}

TALDOR_REGISTER_TEST(ProductTableModelTest);
#include "model_test.moc"
