/*
 * Checks a store that keeps operations of uncertain outcome in a JSON file, grouped by document.
 * Rows are added under a document ID, later rows are matched against the stored ones by item, and
 * settling an item removes its entries. The functions that write return an error text, empty on
 * success. Each test works in its own temporary folder, so the file does not exist until a test
 * writes it.
 */
#include "purchase/unsettled_operations.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace taldor;
using taldor::testing::TempFolder;

namespace {

OperationRow row(int position, const char* item_id, double quantity = 1.0) {
    return {position, QString::fromLatin1(item_id), quantity, 10.5, 15.0};
}

QList<qint64> items_of(const std::vector<UnsettledOperation>& entries) {
    QList<qint64> items;
    for (const UnsettledOperation& entry : entries) {
        items.append(entry.item_id);
    }
    return items;
}

} // namespace

// The file of operations that may already be in a document: what is kept, what matches the
// rows about to be sent, and what a full disk leaves.
class UnsettledOperationsTest : public QObject {
    Q_OBJECT

private slots:
    void keptPerDocumentAndReadByAJsonParser();
    void matchesRowsAboutToBeSentByItem();
    void settlingForgetsAndTheLastEntryRemovesTheFile();
    void aFileThatCannotBeReadHoldsNothing();
    void aFullDiskKeepsTheEarlierFile();
};

void UnsettledOperationsTest::keptPerDocumentAndReadByAJsonParser() {
    const TempFolder folder;
    const UnsettledOperations store(UnsettledOperations::path_in(folder.path()));
    QCOMPARE(store.add(7, {row(0, "5"), row(1, "6.0"), row(2, "")}), QString());
    // A second add joins the entries already in the file instead of replacing them.
    QCOMPARE(store.add(8, {row(4, "9", 2.5)}), QString());

    QFile file(folder.file(QStringLiteral("unsettled_operations.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error{};
    // Qt's parser reads the file here, so its format is checked without relying on load().
    const QJsonDocument parsed = QJsonDocument::fromJson(file.readAll(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray documents = parsed.object().value(QStringLiteral("documents")).toArray();
    QCOMPARE(documents.size(), 2);
    QCOMPARE(documents[0].toObject().value(QStringLiteral("document_id")).toInteger(), 7);
    const QJsonArray first = documents[0].toObject().value(QStringLiteral("operations")).toArray();
    QCOMPARE(first.size(), 2); // the row without an ID is not kept
    // The text 6.0 has been stored as the integer 6.
    QCOMPARE(first[1].toObject().value(QStringLiteral("item_id")).toInteger(), 6);
    QCOMPARE(first[1].toObject().value(QStringLiteral("cost")).toDouble(), 10.5);
    const QJsonObject last =
        documents[1].toObject().value(QStringLiteral("operations")).toArray()[0].toObject();
    QCOMPARE(last.value(QStringLiteral("quantity")).toDouble(), 2.5);

    const std::vector<UnsettledOperation> loaded = store.load();
    QCOMPARE(items_of(loaded), (QList<qint64>{5, 6, 9}));
    QCOMPARE(loaded[2].document_id, qint64(8));
}

void UnsettledOperationsTest::matchesRowsAboutToBeSentByItem() {
    const TempFolder folder;
    const UnsettledOperations store(UnsettledOperations::path_in(folder.path()));
    QVERIFY(store.matching({row(0, "5")}).empty()); // no file yet
    QCOMPARE(store.add(7, {row(0, "5"), row(1, "6")}), QString());

    // The item alone decides. " 6 " matches 6, and 5 matches although its quantity is 3 and the
    // stored one is 1. The result follows the stored order, 5 before 6, and not the order of the
    // rows.
    QCOMPARE(items_of(store.matching({row(0, "12"), row(1, " 6 "), row(2, "5", 3.0)})),
             (QList<qint64>{5, 6}));
    // rows that would not become operations do not match
    QVERIFY(store.matching({row(0, "5", 0.0), row(1, "6a"), row(2, "13")}).empty());
}

void UnsettledOperationsTest::settlingForgetsAndTheLastEntryRemovesTheFile() {
    const TempFolder folder;
    const UnsettledOperations store(UnsettledOperations::path_in(folder.path()));
    QCOMPARE(store.add(7, {row(0, "5"), row(1, "6")}), QString());
    // Settling needs only the item, not the document, and leaves the other entries in place.
    QCOMPARE(store.settle({row(0, "6")}), QString());
    QCOMPARE(items_of(store.load()), QList<qint64>{5});
    QCOMPARE(store.settle({row(0, "5")}), QString());
    QVERIFY(store.load().empty());
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("unsettled_operations.json"))));
}

void UnsettledOperationsTest::aFileThatCannotBeReadHoldsNothing() {
    const TempFolder folder;
    // This text is valid JSON, but its document has no document_id and no operations. The second
    // text breaks off in the middle. Both must load as an empty list without an exception.
    folder.write(QStringLiteral("unsettled_operations.json"), R"({"documents": [{"operations": []}]})");
    QVERIFY(UnsettledOperations(UnsettledOperations::path_in(folder.path())).load().empty());
    folder.write(QStringLiteral("unsettled_operations.json"), "{\"documents\": [");
    QVERIFY(UnsettledOperations(UnsettledOperations::path_in(folder.path())).load().empty());
}

void UnsettledOperationsTest::aFullDiskKeepsTheEarlierFile() {
#ifdef Q_OS_UNIX
    const TempFolder folder;
    const UnsettledOperations store(UnsettledOperations::path_in(folder.path()));
    QCOMPARE(store.add(7, {row(0, "5")}), QString());
    const QByteArray earlier = folder.read(QStringLiteral("unsettled_operations.json"));
    std::vector<OperationRow> many;
    for (int position = 0; position < 200; ++position) {
        // With 200 entries, even 6 bytes each would make 1200 bytes, past the limit of 1024 set
        // below.
        many.push_back(row(position, "5"));
    }
    // A file size limit makes every write past 1 KiB fail, as a full disk does.
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    // Only the soft limit is lowered, so the process can raise it again without special rights.
    limited.rlim_cur = 1024;
    // SIGXFSZ ends the process by default. Ignoring it before the limit is set makes the write
    // return an error instead, which add can report.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString error = store.add(8, many);
    // The limit holds for the whole process, and a failed check leaves the function at once. Both
    // settings are therefore restored before the result is checked.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous_handler);
    QVERIFY2(!error.isEmpty(), "writing past the size limit succeeded");
    QCOMPARE(folder.read(QStringLiteral("unsettled_operations.json")), earlier);
    // The 200 rows also have item 5, so a single 5 shows that none of them was stored.
    QCOMPARE(items_of(store.load()), QList<qint64>{5});
#else
    QSKIP("file size limits are a Unix feature");
#endif
}

TALDOR_REGISTER_TEST(UnsettledOperationsTest);
#include "unsettled_operations_test.moc"
