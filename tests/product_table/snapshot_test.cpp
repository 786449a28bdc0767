#include "product_table/product_table.h"
#include "product_table/row_arithmetic.h"
#include "product_table/row_dict.h"
#include "support/test_registry.h"

#include <QSemaphore>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>

using namespace taldor;
using json = nlohmann::ordered_json;

// The rows leave the grid as a snapshot that a worker thread can turn into payloads while the
// user goes on editing.
class SnapshotTest : public QObject {
    Q_OBJECT

private slots:
    void workerBuildsPayloadsFromASnapshotWhileTheGridIsEdited();
};

void SnapshotTest::workerBuildsPayloadsFromASnapshotWhileTheGridIsEdited() {
    constexpr int ROWS = 1000;
    // A plain grid: the model tester of the fixture would check every one of the edits below.
    ProductTable grid;
    grid.set_default_margin(20.0);
    grid.configure_numeric_precision(0, 2);
    std::vector<json> dicts;
    for (int row = 0; row < ROWS; ++row) {
        dicts.push_back(json{{"name", "item " + std::to_string(row)}, {"quantity", row + 1}, {"cost", 10.0}});
    }
    grid.replace_with_dicts(dicts);
    const GridSettings settings = grid.grid_settings();
    const std::vector<ProductRowData> snapshot = grid.iterate_rows();

    // The worker waits until the grid has been changed everywhere, then reads its snapshot.
    QSemaphore grid_edited;
    QFuture<json> operations = QtConcurrent::run([&snapshot, &grid_edited, settings] {
        if (!grid_edited.tryAcquire(1, 30000)) {
            return json();
        }
        json list = json::array();
        for (const ProductRowData& row : snapshot) {
            ProductRowData copy = row;
            initialize_amount_fields(copy, settings);
            list.push_back(json{
                {"name", row.name.toStdString()}, {"quantity", copy.quantity}, {"sum", copy.cost_amount}});
        }
        return list;
    });
    for (int row = 0; row < ROWS; ++row) {
        grid.set_number(row, COL_QTY, 0);
        grid.set_text(row, COL_NAME, QStringLiteral("changed"));
    }
    grid.remove_rows({0, 1, 2});
    grid_edited.release();
    operations.waitForFinished();
    const json result = operations.result();

    QCOMPARE(result.size(), size_t(ROWS));
    QVERIFY(result[0]["name"] == json("item 0"));
    QVERIFY(result[ROWS - 1]["quantity"] == json(double(ROWS)));
    QVERIFY(result[ROWS - 1]["sum"] == json(ROWS * 10.0));
    QCOMPARE(grid.rowCount(), ROWS - 3);
    QCOMPARE(grid.get_text(0, COL_NAME), QStringLiteral("changed"));
    QCOMPARE(grid.get_number(0, COL_QTY), 0.0);
    QVERIFY(row_to_dict(snapshot[5])["margin_percent"] == json(20.0));
}

TALDOR_REGISTER_TEST(SnapshotTest);
#include "snapshot_test.moc"
