#include "common/safe_save.h"
#include "support/full_folder.h"
#include "support/test_registry.h"

#include <QTest>

using namespace taldor;
using taldor::testing::FullFolder;

// The one writer that replaces files, on a file system that is really full: the new file takes
// the old one's place whole, or the old one stays byte for byte and the system's reason comes
// back. Small files matter most: they sit in the write buffer until the file is committed.
class SafeSaveFullDiskTest : public QObject {
    Q_OBJECT

private slots:
    void failedWriteKeepsTheEarlierFile_data();
    void failedWriteKeepsTheEarlierFile();
    void fileThatFitsReplacesTheEarlierOne();
};

namespace {

const QByteArray EARLIER = "[\n  {\n    \"name\": \"the earlier file\"\n  }\n]\n\x01\xff";

// The reason the system gives for a write that does not fit.
QString expected_reason(const FullFolder& folder) {
    return folder.way() == QStringLiteral("tmpfs") ? QStringLiteral("No space left on device")
                                                   : QStringLiteral("File too large");
}

} // namespace

void SafeSaveFullDiskTest::failedWriteKeepsTheEarlierFile_data() {
    QTest::addColumn<qint64>("room");
    QTest::addColumn<int>("size");
    QTest::newRow("a few bytes, no room") << qint64(0) << 100;
    QTest::newRow("6 KB onto 4 KB free") << qint64(4096) << 6000;
    QTest::newRow("just below the write buffer") << qint64(4096) << 16000;
    QTest::newRow("past the write buffer") << qint64(4096) << 40000;
    QTest::newRow("a megabyte") << qint64(16384) << (1 << 20);
}

void SafeSaveFullDiskTest::failedWriteKeepsTheEarlierFile() {
    QFETCH(qint64, room);
    QFETCH(int, size);
    FullFolder folder;
    folder.write("products.json", EARLIER);
    QVERIFY2(folder.fill(room), qPrintable(folder.error()));
    const QString error = save_file_atomically(folder.file("products.json"), QByteArray(size, 'n'));
    folder.release();
    QVERIFY2(error.contains(expected_reason(folder)), qPrintable(folder.way() + ": " + error));
    QCOMPARE(folder.read("products.json"), EARLIER);
    QCOMPARE(folder.entries(), QStringList{"products.json"});
}

void SafeSaveFullDiskTest::fileThatFitsReplacesTheEarlierOne() {
    FullFolder folder;
    folder.write("config.ini", EARLIER);
    QVERIFY2(folder.fill(8192), qPrintable(folder.error()));
    const QByteArray bytes = "[api]\nkolvex_api = http://127.0.0.1:1\n";
    QCOMPARE(save_file_atomically(folder.file("config.ini"), bytes), QString());
    folder.release();
    QCOMPARE(folder.read("config.ini"), bytes);
    QCOMPARE(folder.entries(), QStringList{"config.ini"});
}

TALDOR_REGISTER_TEST(SafeSaveFullDiskTest);
#include "safe_save_test.moc"
