/*
 * Puts obstacles in the way of the table file and workbook writers and checks that they report an
 * error and leave the folder as it was. Writers travel through the test data as std::function
 * values, so one test body serves several of them. failure_of() runs a writer and gives its error
 * as text, entries() shows whether anything was left behind, and the bytes of EARLIER show whether
 * the old file was touched. The last test checks the opposite case, a replacement that succeeds.
 */
#include "exchange/excel_export.h"
#include "exchange/table_file.h"
#include "product_table/columns.h"
#include "support/full_folder.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>

using namespace taldor;
using taldor::testing::FullFolder;
using taldor::testing::TempFolder;

// The writers replace a file as a whole: whatever goes wrong, the earlier file stays as it was
// and no temporary file is left beside it.
class SafeSaveTest : public QObject {
    Q_OBJECT

private slots:
    void folderInTheWay_data();
    void folderInTheWay();
    void readOnlyFolderKeepsTheEarlierFile_data();
    void readOnlyFolderKeepsTheEarlierFile();
    void fullDiskKeepsTheEarlierFile_data();
    void fullDiskKeepsTheEarlierFile();
    void failureHalfwayKeepsTheEarlierWorkbook();
    void successReplacesTheEarlierFile_data();
    void successReplacesTheEarlierFile();
};

namespace {

using Writer = std::function<void(const QString& path)>;

// The last two bytes are a control character and a byte that is not valid UTF-8, so passing the
// file through a text conversion would change it.
const QByteArray EARLIER = "the earlier file, byte for byte\n\x01\xff";

std::vector<ProductRowData> many_rows(int count) {
    std::vector<ProductRowData> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows[static_cast<std::size_t>(i)].name = QStringLiteral("Строка %1 с длинным названием").arg(i);
        rows[static_cast<std::size_t>(i)].quantity = i;
    }
    return rows;
}

// The writers under test, each with a table big enough to exceed a small file size limit.
void add_writers() {
    QTest::addColumn<Writer>("writer");
    QTest::newRow("table file from rows")
        << Writer([](const QString& path) { write_table_file(path, many_rows(2000)); });
    QTest::newRow("table file from dictionaries") << Writer([](const QString& path) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (int i = 0; i < 2000; ++i) {
            rows.push_back({{"name", "Строка " + std::to_string(i)}, {"quantity", i}});
        }
        write_table_file(path, rows);
    });
    QTest::newRow("workbook") << Writer([](const QString& path) {
        write_products_workbook(path, excel_export_columns(HEADERS, {}), many_rows(4000));
    });
}

// Runs `writer`; the error text it threw, empty when it succeeded.
QString failure_of(const Writer& writer, const QString& path) {
    // An error with an empty text would look like success here, so the tests require a text that
    // is not blank. Exceptions of other types pass through and fail the test.
    try {
        writer(path);
    } catch (const TableFileError& error) {
        return QString::fromUtf8(error.what());
    } catch (const WorkbookWriteError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// QDir::Hidden matters: temporary files often have names that begin with a dot and would otherwise
// go unnoticed.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

// Lets a Writer be stored in a QVariant, which addColumn() and QFETCH need. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Writer)

void SafeSaveTest::folderInTheWay_data() {
    add_writers();
}

void SafeSaveTest::folderInTheWay() {
    QFETCH(Writer, writer);
    const TempFolder folder;
    // The folder gets a file inside it, so it cannot be replaced by a rename or removed as an
    // empty folder.
    QVERIFY(QDir(folder.path()).mkdir("products.json"));
    folder.write("products.json/inside.txt", EARLIER);
    const QString error = failure_of(writer, folder.file("products.json"));
    QVERIFY2(!error.trimmed().isEmpty(), "writing over a folder succeeded");
    QCOMPARE(entries(folder.path()), QStringList{"products.json"});
    QCOMPARE(folder.read("products.json/inside.txt"), EARLIER);
}

void SafeSaveTest::readOnlyFolderKeepsTheEarlierFile_data() {
    add_writers();
}

void SafeSaveTest::readOnlyFolderKeepsTheEarlierFile() {
    QFETCH(Writer, writer);
    const TempFolder folder;
    QVERIFY(QDir(folder.path()).mkdir("locked"));
    folder.write("locked/products.json", EARLIER);
    const QString locked = folder.file("locked");
    const QFile::Permissions before = QFile::permissions(locked);
    // Reading and entering stay allowed, so the folder can still be listed, but no file can be
    // created in it or renamed.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // Some users (root) write into read-only folders all the same.
    QFile probe(folder.file("locked/probe"));
    const bool enforced = !probe.open(QIODevice::WriteOnly);
    probe.close();
    QString error;
    if (enforced) {
        error = failure_of(writer, folder.file("locked/products.json"));
    }
    // Cleaning up comes before the checks: QSKIP and a failed QVERIFY2 leave the function at once,
    // and the folder would stay locked and could not be emptied.
    QFile::remove(folder.file("locked/probe"));
    QFile::setPermissions(locked, before);
    if (!enforced) {
        QSKIP("this user may write into read-only folders");
    }
    QVERIFY2(!error.trimmed().isEmpty(), "writing into a read-only folder succeeded");
    QCOMPARE(entries(locked), QStringList{"products.json"});
    QCOMPARE(folder.read("locked/products.json"), EARLIER);
}

void SafeSaveTest::fullDiskKeepsTheEarlierFile_data() {
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<qint64>("room");
    const auto table_file = [](int rows) {
        // The row count is captured by value, because the Writer is called long after this lambda
        // has returned.
        return Writer([rows](const QString& path) { write_table_file(path, many_rows(rows)); });
    };
    const auto workbook = [](int rows) {
        return Writer([rows](const QString& path) {
            write_products_workbook(path, excel_export_columns(HEADERS, {}), many_rows(rows));
        });
    };
    // A few rows stay in the write buffer until the file is committed: the case a storekeeper meets.
    QTest::newRow("small table file, 4 KB free") << table_file(30) << qint64(4096);
    QTest::newRow("small workbook, 4 KB free") << workbook(30) << qint64(4096);
    QTest::newRow("table file, no room") << table_file(2000) << qint64(0);
    QTest::newRow("big table file, 16 KB free") << table_file(2000) << qint64(16384);
    QTest::newRow("big workbook, 16 KB free") << workbook(4000) << qint64(16384);
}

void SafeSaveTest::fullDiskKeepsTheEarlierFile() {
    QFETCH(Writer, writer);
    QFETCH(qint64, room);
    FullFolder folder;
    // Written before fill(), while there is still room for it.
    folder.write("products.json", EARLIER);
    QVERIFY2(folder.fill(room), qPrintable(folder.error()));
    const QString error = failure_of(writer, folder.file("products.json"));
    // Comes before the checks, since a failed one returns and would skip it. The writer has
    // finished by now, so the room given back cannot help it.
    folder.release();
    QVERIFY2(!error.trimmed().isEmpty(), qPrintable("writing onto a full disk succeeded: " + folder.way()));
    QCOMPARE(folder.entries(), QStringList{"products.json"});
    QCOMPARE(folder.read("products.json"), EARLIER);
}

void SafeSaveTest::failureHalfwayKeepsTheEarlierWorkbook() {
    const TempFolder folder;
    folder.write("products.xlsx", EARLIER);
    std::vector<ProductRowData> rows = many_rows(100);
    // A cell holds 32767 characters. The 99 rows before this one are valid, so the writer is well
    // under way when it fails.
    rows.back().description = QString(40000, u'x'); // more than a cell holds: fails at the last row
    const QString error = failure_of(
        [&](const QString& path) { write_products_workbook(path, excel_export_columns(HEADERS, {}), rows); },
        folder.file("products.xlsx"));
    QVERIFY(!error.isEmpty());
    QCOMPARE(entries(folder.path()), QStringList{"products.xlsx"});
    QCOMPARE(folder.read("products.xlsx"), EARLIER);
}

void SafeSaveTest::successReplacesTheEarlierFile_data() {
    add_writers();
}

void SafeSaveTest::successReplacesTheEarlierFile() {
    QFETCH(Writer, writer);
    const TempFolder folder;
    folder.write("products.json", QByteArray(1 << 20, 'x'));
    QCOMPARE(failure_of(writer, folder.file("products.json")), QString());
    QCOMPARE(entries(folder.path()), QStringList{"products.json"});
    const QByteArray written = folder.read("products.json");
    // The old file was 1048576 times the letter x, so a run of them would mean that its content
    // was partly left in place.
    QVERIFY(!written.contains("xxxx"));
    // A table file begins with the bracket of its list, a workbook with PK, the first bytes of a
    // ZIP archive. The name products.json serves for both.
    QVERIFY(written.startsWith('[') || written.startsWith("PK"));
}

TALDOR_REGISTER_TEST(SafeSaveTest);
#include "safe_save_test.moc"
