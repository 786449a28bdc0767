/*
 * Writes update files into a folder whose free space is nearly or wholly used up, then looks at
 * what is left on disk. Each test prepares the folder, calls fill with the number of bytes to
 * leave free, runs one writer, and calls release before checking. The writers report failure
 * differently: write_file_atomically and write_install_helper throw, while install_trusted_root
 * returns false.
 */
#include "support/full_folder.h"
#include "support/test_registry.h"
#include "update/install_helper.h"
#include "update/local_state.h"
#include "update/tuf/errors.h"
#include "update/tuf/local_storage.h"

#include <QDir>
#include <QTest>

using namespace taldor;
using namespace taldor::update;
using taldor::testing::FullFolder;

// The update client's files on a disk that is really full: its stored metadata, the trusted
// root it installs and the installer's helper script are written whole or not at all, and an
// earlier file stays byte for byte.
class UpdateFullDiskTest : public QObject {
    Q_OBJECT

private slots:
    void storedMetadataKeepsTheEarlierFile_data();
    void storedMetadataKeepsTheEarlierFile();
    void storedMetadataThatFitsReplacesTheEarlierFile();
    void trustedRootIsNotInstalledInPart();
    void installHelperIsNotWrittenInPart();
};

namespace {

const QByteArray STORED_TIMESTAMP = R"({"signed":{"_type":"timestamp","version":7},"signatures":[]})";

// The fixed text is 39 + 19 = 58 bytes and the filler is size - 40, so the result has size + 18
// bytes: 6000 gives 6018. Sizes up to 40 give 58 bytes. The result is thus never smaller than
// asked, which the rows with too little room rely on.
std::string metadata_of_size(int size) {
    std::string text = R"({"signed":{"_type":"timestamp","note":")";
    text.append(static_cast<std::size_t>(std::max(0, size - 40)), 'n');
    return text + R"("},"signatures":[]})";
}

std::filesystem::path native(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

} // namespace

// `room` is what fill leaves free and `size` goes to metadata_of_size. In each row the new file is
// larger than the room.
void UpdateFullDiskTest::storedMetadataKeepsTheEarlierFile_data() {
    QTest::addColumn<qint64>("room");
    QTest::addColumn<int>("size");
    QTest::newRow("small file, no room") << qint64(0) << 300;
    QTest::newRow("6 KB onto 4 KB free") << qint64(4096) << 6000;
    QTest::newRow("64 KB onto 16 KB free") << qint64(16384) << 65536;
}

void UpdateFullDiskTest::storedMetadataKeepsTheEarlierFile() {
    QFETCH(qint64, room);
    QFETCH(int, size);
    FullFolder folder;
    folder.write("timestamp.json", STORED_TIMESTAMP);
    // Filled only after the earlier file is in place, since that file needs space too.
    QVERIFY2(folder.fill(room), qPrintable(folder.error()));
    QString error;
    try {
        tuf::write_file_atomically(native(folder.file("timestamp.json")), metadata_of_size(size));
    } catch (const tuf::StorageError& failure) {
        error = QString::fromUtf8(failure.what());
    }
    // Released before the checks, because a failed check returns from the test at once.
    folder.release();
    // If nothing was thrown, error is still empty and this check fails, so a write that silently
    // succeeds is caught too.
    QVERIFY2(error.startsWith("cannot write "), qPrintable(folder.way() + ": " + error));
    QCOMPARE(folder.read("timestamp.json"), STORED_TIMESTAMP);
    // A temporary file left by the failed write would show up as a second entry.
    QCOMPARE(folder.entries(), QStringList{"timestamp.json"});
}

void UpdateFullDiskTest::storedMetadataThatFitsReplacesTheEarlierFile() {
    FullFolder folder;
    folder.write("timestamp.json", STORED_TIMESTAMP);
    // The counterpart to the failing rows: 3018 bytes fit into 16 KB, so the replacement has to go
    // through and leave one file.
    QVERIFY2(folder.fill(16384), qPrintable(folder.error()));
    const std::string bytes = metadata_of_size(3000);
    tuf::write_file_atomically(native(folder.file("timestamp.json")), bytes);
    folder.release();
    QCOMPARE(folder.read("timestamp.json"), QByteArray::fromStdString(bytes));
    QCOMPARE(folder.entries(), QStringList{"timestamp.json"});
}

void UpdateFullDiskTest::trustedRootIsNotInstalledInPart() {
    FullFolder folder;
    QVERIFY(QDir(folder.path()).mkdir("metadata"));
    QVERIFY2(folder.fill(4096), qPrintable(folder.error()));
    const QByteArray embedded = QByteArray::fromStdString(metadata_of_size(6000));
    // The shipped path is empty, so the embedded bytes are the source: 6018 bytes against 4096
    // free.
    const bool installed = install_trusted_root(folder.file("metadata"), QString(), embedded);
    folder.release();
    QVERIFY(!installed);
    // Hidden files are listed as well, so a leftover whose name starts with a dot would be found.
    QCOMPARE(QDir(folder.file("metadata")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    // with room again, the next start installs it
    QVERIFY(install_trusted_root(folder.file("metadata"), QString(), embedded));
    QCOMPARE(folder.read("metadata/root.json"), embedded);
}

void UpdateFullDiskTest::installHelperIsNotWrittenInPart() {
    FullFolder folder;
    InstallHelperPlan plan;
    plan.wait_pid = 4242;
    // The staging folder is named in the plan but not created, so the folder is empty at the start
    // and must be empty again at the end.
    plan.source_dir = folder.file("staging/taldor");
    plan.install_dir = QStringLiteral("/opt/taldor");
    plan.staging_dir = folder.file("staging");
    plan.restart_program = QStringLiteral("/opt/taldor/taldor");
    QVERIFY2(folder.fill(0), qPrintable(folder.error()));
    QString error;
    try {
        write_install_helper(plan);
    } catch (const std::runtime_error& failure) {
        error = QString::fromUtf8(failure.what());
    }
    folder.release();
    // The message names the script, which belongs beside the staging folder and takes its name
    // from it: "staging" gives "install-staging.". What follows the dot is left open.
    QVERIFY2(error.startsWith("Не удалось записать " + folder.file("install-staging.")), qPrintable(error));
    QCOMPARE(folder.entries(), QStringList());
}

TALDOR_REGISTER_TEST(UpdateFullDiskTest);
#include "update_full_disk_test.moc"
