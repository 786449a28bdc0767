/*
 * Drives ProductTableModel directly and checks both the stored rows and the signals a view would
 * depend on. Each case builds its own model, so no state passes from one case to the next. Where
 * signals are counted, the spy is attached after the seeding writes, or is cleared, so the counts
 * cover only the calls under test. Several cases also attach a QAbstractItemModelTester, which
 * turns a breach of Qt's model rules into a test failure.
 */
#include "product_table/columns.h"
#include "product_table/product_table_model.h"
#include "support/test_registry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace taldor;

namespace {

// Leaves the other fields at their defaults, so the name alone tells rows apart after insertions
// and removals.
ProductRowData named(const QString& name) {
    ProductRowData row;
    row.name = name;
    return row;
}

} // namespace

// The table model on its own, without any view or widget.
class ProductTableModelCoreTest : public QObject {
    Q_OBJECT

private slots:
    void appendRowClampsThePosition_data();
    void appendRowClampsThePosition();
    void highlightsStayAtTheirPosition();
    void clearingHighlights();
    void clearOnEmptyModelEmitsNoReset();
    void replaceAllResetsEvenWhenEmpty();
    void verticalHeaderNumbersRowsFromOne();
    void rowRecordsCompareAllFields();
    void setDataSignalsTheCellThenItsDerivedCellsThenTheChange();
    void updateRowReportsOnlyTheColumnsItChanged();
};

// QTest pairs this with the slot of the same name without the suffix and runs that slot once per
// row. The model holds three rows by then, so position 1000 is clamped to 3 and -5 to 0, while 1
// is kept.
void ProductTableModelCoreTest::appendRowClampsThePosition_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("used");
    QTest::newRow("beyond the end appends") << 1000 << 3;
    QTest::newRow("negative inserts first") << -5 << 0;
    QTest::newRow("inside") << 1 << 1;
}

void ProductTableModelCoreTest::appendRowClampsThePosition() {
    QFETCH(int, position);
    QFETCH(int, used);
    ProductTableModel model;
    // Attached while the model is still empty, so the seeding rows are checked too. It is declared
    // after the model and is therefore destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char* name : {"a", "b", "c"}) {
        model.append_row(named(QString::fromLatin1(name)));
    }
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // The return value is the position really used, not the one asked for; callers need it to find
    // the new row.
    QCOMPARE(model.append_row(named(QStringLiteral("new")), position), used);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.row_data(used).name, QStringLiteral("new"));
    QCOMPARE(model.rowCount(), 4);
}

// Highlights belong to a row number, not to the record shown there. Row 2 is highlighted while it
// holds r2; removing row 0 moves r3 into row 2, which keeps the colour, and r2 moves to row 1
// without it.
void ProductTableModelCoreTest::highlightsStayAtTheirPosition() {
    ProductTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char* name : {"r0", "r1", "r2", "r3"}) {
        model.append_row(named(QString::fromLatin1(name)));
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.set_background(2, COL_BARCODE, QBrush(QColor(QStringLiteral("#ffebee"))));
    QCOMPARE(changed.count(), 1);
    // Argument 2 of dataChanged is the role list. Naming only the background role tells views that
    // the cell's text has not changed.
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{Qt::BackgroundRole});
    model.remove_row(0);
    QCOMPARE(model.row_data(2).name, QStringLiteral("r3"));
    QCOMPARE(model.index(2, COL_BARCODE).data(Qt::BackgroundRole).value<QBrush>().color(),
             QColor(0xff, 0xeb, 0xee));
    QVERIFY(!model.index(1, COL_BARCODE).data(Qt::BackgroundRole).isValid());

    // Neither call may signal: an empty brush on a cell without a highlight changes nothing, and
    // row 99 is outside the three remaining rows.
    changed.clear();
    model.set_background(1, COL_NAME, QBrush()); // nothing stored there
    model.set_background(99, COL_NAME, QBrush(Qt::red));
    QCOMPARE(changed.count(), 0);
}

void ProductTableModelCoreTest::clearingHighlights() {
    ProductTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append_row(named(QStringLiteral("a")));
    model.append_row(named(QStringLiteral("b")));
    model.set_background(0, COL_BARCODE, QBrush(Qt::red));
    model.set_background(1, COL_BARCODE, QBrush(Qt::red));
    model.set_background(1, COL_NAME, QBrush(Qt::yellow));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // No highlight is stored in this column, so clearing it is silent. The next call removes two
    // barcode highlights and emits one signal for each, leaving the name column's highlight in
    // place.
    model.clear_backgrounds(QList<int>{COL_CODE});
    QCOMPARE(changed.count(), 0);
    model.clear_backgrounds(QList<int>{COL_BARCODE});
    QCOMPARE(changed.count(), 2);
    QVERIFY(model.has_background(1, COL_NAME));
    model.remove_row(1); // the entry at row 1 now lies beyond the rows
    changed.clear();
    // Called without a column list, it also drops the name highlight that the barcode-only call
    // left behind.
    model.clear_backgrounds();
    QCOMPARE(changed.count(), 0); // nothing to repaint, but the entry is gone
    QVERIFY(!model.has_background(1, COL_NAME));
}

void ProductTableModelCoreTest::clearOnEmptyModelEmitsNoReset() {
    ProductTableModel model;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.clear();
    QCOMPARE(reset.count(), 0);
    model.append_row(named(QStringLiteral("a")));
    // The count below is still 1 in total: the first clear found no rows and emitted nothing, this
    // one had a row to remove.
    model.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
}

void ProductTableModelCoreTest::replaceAllResetsEvenWhenEmpty() {
    ProductTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Unlike clear(), replacing nothing with nothing still resets, so a listener can count on one
    // modelReset per call here. The spy is not cleared, hence 1 and then 2.
    model.replace_all({});
    QCOMPARE(reset.count(), 1);
    model.replace_all({named(QStringLiteral("x")), named(QStringLiteral("y"))});
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rows().at(1).name, QStringLiteral("y"));
    model.remove_row(5); // ignored
    QCOMPARE(model.rowCount(), 2);
}

void ProductTableModelCoreTest::verticalHeaderNumbersRowsFromOne() {
    ProductTableModel model;
    for (int i = 0; i < 3; ++i) {
        model.append_row(ProductRowData{});
    }
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
    QCOMPARE(model.headerData(2, Qt::Vertical).toInt(), 3);
}

// Positive and negative zero must count as equal, which a bytewise comparison would get wrong. A
// default unit_id must differ from 0, so a row without a unit is not mistaken for one whose unit
// id is 0.
void ProductTableModelCoreTest::rowRecordsCompareAllFields() {
    ProductRowData a;
    a.cost = 0.0;
    ProductRowData b;
    b.cost = -0.0;
    QVERIFY(a == b);
    b.unit_id = 0;
    QVERIFY(!(a == b));
    // The clone starts equal to a, so the changed item_id alone makes them differ. The last check
    // shows that writing to the clone leaves the source untouched.
    ProductRowData c = a.clone();
    c.item_id = QStringLiteral("1");
    QVERIFY(!(a == c));
    QVERIFY(a.item_id.isEmpty());
}

void ProductTableModelCoreTest::setDataSignalsTheCellThenItsDerivedCellsThenTheChange() {
    ProductTableModel model;
    model.set_settings(GridSettings{0, 2, 0.0});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ProductRowData row;
    row.quantity = 2.0;
    row.margin_percent = 50.0;
    model.append_row(row);
    QList<int> order; // columns of the dataChanged signals, then -1 for rowValueChanged
    // Both connections append to one list, because separate spies could count the signals but not
    // show how the two kinds interleave.
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex& first, const QModelIndex&, const QList<int>&) {
                order.append(first.column());
            });
    QSignalSpy value_changed(&model, &ProductTableModel::rowValueChanged);
    connect(&model, &ProductTableModel::rowValueChanged, this, [&] { order.append(-1); });

    QVERIFY(model.setData(model.index(0, COL_COST), QStringLiteral("100.005")));
    // The row-level signal comes last, so its listeners run after the edited cell and its derived
    // cells have been announced.
    QCOMPARE(order, (QList<int>{COL_COST, COL_PRICE, COL_COST_AMOUNT, COL_PRICE_AMOUNT, -1}));
    QCOMPARE(value_changed.count(), 1);
    QCOMPARE(value_changed.at(0).at(1).toInt(), COL_COST);
    const ProductRowData& stored = model.row_data(0);
    QCOMPARE(stored.cost, 100.0); // 100.005 is just below the tie in binary
    // The 50 percent margin is added to the cost: 100 * 1.5 = 150. With quantity 2 the amounts are
    // 2 * 100 = 200 and 2 * 150 = 300.
    QCOMPARE(stored.price, 150.0);
    QCOMPARE(stored.cost_amount, 200.0);
    QCOMPARE(stored.price_amount, 300.0);
    QCOMPARE(model.index(0, COL_PRICE).data().toString(), QStringLiteral("150"));

    order.clear();
    // The comparison is with the stored, rounded 100.0, not with the 100.005 that was passed in.
    // The two calls after it are refused for a role other than the edit role and for an invalid
    // index.
    QVERIFY(!model.setData(model.index(0, COL_COST), 100.0)); // unchanged: no signal at all
    QVERIFY(!model.setData(model.index(0, COL_NAME), QStringLiteral("y"), Qt::DisplayRole));
    QVERIFY(!model.setData(QModelIndex(), QStringLiteral("y")));
    QVERIFY(order.isEmpty());
    QVERIFY(model.setData(model.index(0, COL_NAME), QStringLiteral(" x ")));
    // No other cell is derived from the name, so only its own column is signalled. The stored text
    // has lost its surrounding spaces.
    QCOMPARE(order, (QList<int>{COL_NAME, -1}));
    QCOMPARE(model.row_data(0).name, QStringLiteral("x"));
}

void ProductTableModelCoreTest::updateRowReportsOnlyTheColumnsItChanged() {
    ProductTableModel model;
    model.append_row(named(QStringLiteral("a")));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The callback edits the row in place and returns the columns it touched; that set leads to
    // the single dataChanged for COL_SIZE.
    model.update_row(0, [](ProductRowData& row) {
        row.size = QStringLiteral("XL");
        ColumnSet columns;
        columns.set(COL_SIZE);
        return columns;
    });
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().column(), COL_SIZE);
    // Row 7 does not exist, so the callback must not be called at all; the throw would fail the
    // test if it were. The next call runs on existing rows but returns an empty set, which must
    // emit nothing.
    model.update_row(7, [](ProductRowData&) -> ColumnSet { throw std::logic_error("must not run"); });
    model.update_all_rows([](ProductRowData&) { return ColumnSet(); });
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.row_data(0).size, QStringLiteral("XL"));
}

TALDOR_REGISTER_TEST(ProductTableModelCoreTest);
#include "model_core_test.moc"
