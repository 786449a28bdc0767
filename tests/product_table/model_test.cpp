#include "grid_fixture.h"
#include "product_table/columns.h"
#include "product_table/product_table_model.h"
#include "support/test_registry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace taldor;
using taldor::testing::GridFixture;

namespace {

// An owner that formats plainly and writes text columns only, for tests of the model alone.
class PlainOwner final : public ProductTableModel::Owner {
public:
    QString _format_quantity(double value) const override { return QString::number(value); }
    QString _format_money(double value) const override { return QString::number(value); }
    QString _format_margin(double value) const override { return QString::number(value); }
    bool _assign_value(ProductRowData& row, int column, const QVariant& value) override {
        if (column != COL_NAME) {
            return false;
        }
        const QString text = value.toString();
        if (row.name == text) {
            return false;
        }
        row.name = text;
        return true;
    }
    void _on_row_value_changed(int row_index, int column) override { changes.append({row_index, column}); }

    QList<QPair<int, int>> changes;
};

ProductRowData named(const QString& name) {
    ProductRowData row;
    row.name = name;
    return row;
}

} // namespace

class ProductTableModelTest : public QObject {
    Q_OBJECT

private slots:
    void headersAndShape();
    void rowRecordsCompareAllFields();
    void rolesFollowTheColumnKinds();
    void quantityDisplayAndEditDiffer_data();
    void quantityDisplayAndEditDiffer();
    void setDataSignalsTheCellBeforeTheOwnerReacts();
    void unchangedOrRefusedWritesSignalNothing();
    void readOnlyColumnsAreWritableFromCode();
    void appendRowClampsThePosition_data();
    void appendRowClampsThePosition();
    void highlightsStayAtTheirPosition();
    void clearingHighlights();
    void clearOnEmptyModelEmitsNoReset();
    void replaceAllResetsEvenWhenEmpty();
    void verticalHeaderNumbersRowsFromOne();
};

void ProductTableModelTest::headersAndShape() {
    PlainOwner owner;
    ProductTableModel model(&owner, nullptr);
    QCOMPARE(model.columnCount(), 19);
    QCOMPARE(HEADERS.size(), 19);
    QCOMPARE(model.headerData(COL_ARTICUL, Qt::Horizontal).toString(), QStringLiteral("Артикул"));
    QCOMPARE(model.headerData(COL_LAST_PURCHASE_COST, Qt::Horizontal).toString(),
             QStringLiteral("Посл. закуп. стоим."));
    QCOMPARE(model.headerData(COL_ACTIONS, Qt::Horizontal).toString(), QStringLiteral("Действия"));
    model.append_row(ProductRowData{});
    QCOMPARE(model.rowCount(model.index(0, 0)), 0); // flat
    ProductTable table;
    QCOMPARE(table.headers, HEADERS);
    QCOMPARE(ProductTable::COL_PRICE_AMOUNT, 13);
}

void ProductTableModelTest::rowRecordsCompareAllFields() {
    ProductRowData a;
    a.cost = 0.0;
    ProductRowData b;
    b.cost = -0.0;
    QVERIFY(a == b);
    b.unit_id = 0;
    QVERIFY(!(a == b));
    ProductRowData c = a.clone();
    c.item_id = QStringLiteral("1");
    QVERIFY(!(a == c));
    QVERIFY(a.item_id.isEmpty());
}

void ProductTableModelTest::rolesFollowTheColumnKinds() {
    GridFixture grid(0, 2);
    ProductTable& table = *grid;
    table.set_unit(0, QStringLiteral("шт"), 7);
    table.set_number(0, COL_COST, 12.5);
    table.set_text(0, COL_NAME, QStringLiteral("Платье"));
    ProductTableModel* model = table.product_model();

    QCOMPARE(model->index(0, COL_UNIT).data(Qt::DisplayRole).toString(), QStringLiteral("шт"));
    QCOMPARE(model->index(0, COL_UNIT).data(Qt::EditRole).toString(), QStringLiteral("шт"));
    QCOMPARE(model->index(0, COL_UNIT).data(Qt::UserRole).toInt(), 7);
    QVERIFY(!model->index(0, COL_NAME).data(Qt::UserRole).isValid());
    QCOMPARE(model->index(0, COL_COST).data(Qt::DisplayRole).toString(), QStringLiteral("12.5"));
    QCOMPARE(model->index(0, COL_COST).data(Qt::EditRole).typeId(), QMetaType::Double);
    QCOMPARE(model->index(0, COL_NAME).data(Qt::EditRole).toString(), QStringLiteral("Платье"));
    QVERIFY(!model->index(0, COL_ACTIONS).data(Qt::DisplayRole).isValid());
    QVERIFY(!model->index(0, COL_ACTIONS).data(Qt::EditRole).isValid());
    QVERIFY(!model->index(0, COL_COST).data(Qt::TextAlignmentRole).isValid());
    QVERIFY(!model->index(0, COL_NAME).data(Qt::ToolTipRole).isValid());
    QVERIFY(!model->data(QModelIndex(), Qt::DisplayRole).isValid());

    table.set_unit(0, QStringLiteral("кг"), std::nullopt);
    QVERIFY(!model->index(0, COL_UNIT).data(Qt::UserRole).isValid());
}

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
    QCOMPARE(grid.edit(0, COL_QTY).toDouble(), quantity);
}

void ProductTableModelTest::setDataSignalsTheCellBeforeTheOwnerReacts() {
    PlainOwner owner;
    ProductTableModel model(&owner, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append_row(ProductRowData{});
    QList<QPair<int, int>> changes_at_signal;
    QList<int> roles;
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex&, const QModelIndex&, const QList<int>& changed_roles) {
                changes_at_signal = owner.changes;
                roles = changed_roles;
            });
    QVERIFY(model.setData(model.index(0, COL_NAME), QStringLiteral("x")));
    QVERIFY(changes_at_signal.isEmpty()); // the cell's own change first
    QCOMPARE(owner.changes, (QList<QPair<int, int>>{{0, COL_NAME}}));
    QCOMPARE(roles, (QList<int>{Qt::DisplayRole, Qt::EditRole}));
    QVERIFY(!model.setData(model.index(0, COL_NAME), QStringLiteral("y"), Qt::DisplayRole));
    QVERIFY(!model.setData(QModelIndex(), QStringLiteral("y")));
    QCOMPARE(model.row_data(0).name, QStringLiteral("x"));
}

void ProductTableModelTest::unchangedOrRefusedWritesSignalNothing() {
    GridFixture grid(0, 0);
    grid->set_number(0, COL_COST, 100);
    ProductTableModel* model = grid->product_model();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy totals(grid.table.get(), &ProductTable::totalsChanged);
    QVERIFY(!model->setData(model->index(0, COL_COST), 100.0));                // the same value
    QVERIFY(!model->setData(model->index(0, COL_QTY), QStringLiteral("abc"))); // not a number
    QVERIFY(!model->setData(model->index(0, COL_ACTIONS), QStringLiteral("x")));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(totals.count(), 0);
}

void ProductTableModelTest::readOnlyColumnsAreWritableFromCode() {
    GridFixture grid;
    ProductTableModel* model = grid->product_model();
    const QModelIndex id = model->index(0, COL_ID);
    QVERIFY(!(model->flags(id) & Qt::ItemIsEditable));
    QVERIFY(model->flags(id) & Qt::ItemIsSelectable);
    QVERIFY(model->flags(model->index(0, COL_LAST_PURCHASE_COST)) & Qt::ItemIsEnabled);
    QVERIFY(!(model->flags(model->index(0, COL_ACTIONS)) & Qt::ItemIsEditable));
    QVERIFY(model->flags(model->index(0, COL_NAME)) & Qt::ItemIsEditable);
    QCOMPARE(model->flags(QModelIndex()), Qt::NoItemFlags);
    QVERIFY(model->setData(id, QStringLiteral(" 4711 ")));
    QCOMPARE(grid.display(0, COL_ID), QStringLiteral("4711"));
}

void ProductTableModelTest::appendRowClampsThePosition_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("used");
    QTest::newRow("beyond the end appends") << 1000 << 3;
    QTest::newRow("negative inserts first") << -5 << 0;
    QTest::newRow("inside") << 1 << 1;
}

void ProductTableModelTest::appendRowClampsThePosition() {
    QFETCH(int, position);
    QFETCH(int, used);
    PlainOwner owner;
    ProductTableModel model(&owner, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char* name : {"a", "b", "c"}) {
        model.append_row(named(QString::fromLatin1(name)));
    }
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(model.append_row(named(QStringLiteral("new")), position), used);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.row_data(used).name, QStringLiteral("new"));
    QCOMPARE(model.rowCount(), 4);
}

void ProductTableModelTest::highlightsStayAtTheirPosition() {
    PlainOwner owner;
    ProductTableModel model(&owner, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char* name : {"r0", "r1", "r2", "r3"}) {
        model.append_row(named(QString::fromLatin1(name)));
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.set_background(2, COL_BARCODE, QBrush(QColor(QStringLiteral("#ffebee"))));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{Qt::BackgroundRole});
    model.remove_row(0);
    QCOMPARE(model.row_data(2).name, QStringLiteral("r3"));
    QCOMPARE(model.index(2, COL_BARCODE).data(Qt::BackgroundRole).value<QBrush>().color(),
             QColor(0xff, 0xeb, 0xee));
    QVERIFY(!model.index(1, COL_BARCODE).data(Qt::BackgroundRole).isValid());

    changed.clear();
    model.set_background(1, COL_NAME, QBrush()); // nothing stored there
    model.set_background(99, COL_NAME, QBrush(Qt::red));
    QCOMPARE(changed.count(), 0);
}

void ProductTableModelTest::clearingHighlights() {
    PlainOwner owner;
    ProductTableModel model(&owner, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append_row(named(QStringLiteral("a")));
    model.append_row(named(QStringLiteral("b")));
    model.set_background(0, COL_BARCODE, QBrush(Qt::red));
    model.set_background(1, COL_BARCODE, QBrush(Qt::red));
    model.set_background(1, COL_NAME, QBrush(Qt::yellow));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.clear_backgrounds(QList<int>{COL_CODE});
    QCOMPARE(changed.count(), 0);
    model.clear_backgrounds(QList<int>{COL_BARCODE});
    QCOMPARE(changed.count(), 2);
    QVERIFY(model.has_background(1, COL_NAME));
    model.remove_row(1); // the entry at row 1 now lies beyond the rows
    changed.clear();
    model.clear_backgrounds();
    QCOMPARE(changed.count(), 0); // nothing to repaint, but the entry is gone
    QVERIFY(!model.has_background(1, COL_NAME));
}

void ProductTableModelTest::clearOnEmptyModelEmitsNoReset() {
    PlainOwner owner;
    ProductTableModel model(&owner, nullptr);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.clear();
    QCOMPARE(reset.count(), 0);
    model.append_row(named(QStringLiteral("a")));
    model.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
}

void ProductTableModelTest::replaceAllResetsEvenWhenEmpty() {
    PlainOwner owner;
    ProductTableModel model(&owner, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.replace_all({});
    QCOMPARE(reset.count(), 1);
    model.replace_all({named(QStringLiteral("x")), named(QStringLiteral("y"))});
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rows().at(1).name, QStringLiteral("y"));
    model.remove_row(5); // ignored
    QCOMPARE(model.rowCount(), 2);
}

void ProductTableModelTest::verticalHeaderNumbersRowsFromOne() {
    PlainOwner owner;
    ProductTableModel model(&owner, nullptr);
    for (int i = 0; i < 3; ++i) {
        model.append_row(ProductRowData{});
    }
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
    QCOMPARE(model.headerData(2, Qt::Vertical).toInt(), 3);
}

TALDOR_REGISTER_TEST(ProductTableModelTest);
#include "model_test.moc"
