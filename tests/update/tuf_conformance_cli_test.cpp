// taldor-tuf-conformance end to end: init, refresh and download against a repository served
// over loopback HTTP, and exit status 1 for a tampered target or a missing repository.
#include "support/temp_folder.h"
#include "support/test_registry.h"
#include "tuf_loopback_server.h"
#include "tuf_test_repository.h"
#include "update/tuf/crypto.h"
#include "update/tuf/local_storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QtTest>

using namespace taldor::tuf;
using taldor::testing::LoopbackServer;
using taldor::testing::TempFolder;
using taldor::testing::TufTestRepository;

namespace {

// -1 stands for a client that did not start, crashed or ran out of time, which keeps it apart from
// the exit statuses 0 and 1 that the test expects.
struct Run {
    int exit_code = -1;
    QString err;
};

// TALDOR_BIN_DIR names the folder of the client; when it is unset or empty, ../bin beside the test
// executable is used.
Run run_client(const QStringList& arguments) {
    QString bin = qEnvironmentVariable("TALDOR_BIN_DIR");
    if (bin.isEmpty()) {
        bin = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin"));
    }
    QProcess process;
    process.start(QDir(bin).filePath(QStringLiteral("taldor-tuf-conformance")), arguments);
    // Also false when the program could not be started. After a kill the second wait lets the
    // process end before the QProcess is destroyed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

QString text(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

class TufConformanceCliTest : public QObject {
    Q_OBJECT

private slots:
    // The steps build on each other through one client folder: init stores the first root, refresh
    // moves it on, and the downloads use that metadata. Changing their order changes what the
    // later checks mean.
    void downloadsOverHttpAndRefusesTamperedTarget() {
        TempFolder folder;
        const std::filesystem::path base = folder.path().toStdString();
        TufTestRepository repository;
        repository.add_target("taldor-0.17.0.tar.gz", "the archive");
        // The rotation produces a second root version, so a client that starts from version 1 has
        // a step to take.
        repository.rotate_key(TIMESTAMP_ROLE);
        // Written after the target and the rotation, so the served copy contains both.
        repository.write(base / "served");
        // The client gets root version 1 as a local file, not from the server.
        write_file_atomically(base / "bootstrap.json", repository.root_bytes(1));
        LoopbackServer server;
        server.server().set_mount_point("/", (base / "served").string());
        const QString metadata_dir = text(base / "client");
        const QString download_dir = text(base / "downloads");
        // The same arguments serve all three downloads; only the files on disk differ between
        // them.
        const QStringList download = {
            QStringLiteral("--metadata-dir"),    metadata_dir,
            QStringLiteral("--metadata-url"),    text(server.url("/metadata")),
            QStringLiteral("--target-name"),     QStringLiteral("taldor-0.17.0.tar.gz"),
            QStringLiteral("--target-base-url"), text(server.url("/targets/")),
            QStringLiteral("--target-dir"),      download_dir,
            QStringLiteral("download")};

        Run run = run_client({QStringLiteral("--metadata-dir"), metadata_dir, QStringLiteral("init"),
                              text(base / "bootstrap.json")});
        QCOMPARE(run.exit_code, 0);
        // init must keep the bytes exactly as given, still version 1.
        QCOMPARE(read_file(base / "client" / "root.json").value(), repository.root_bytes(1));

        // The metadata address ends in a slash here and has none in `download`; both forms have to
        // work.
        run = run_client({QStringLiteral("--metadata-dir"), metadata_dir, QStringLiteral("--metadata-url"),
                          text(server.url("/metadata/")), QStringLiteral("refresh")});
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        // The stored root is now version 2, so refresh followed the rotation.
        QCOMPARE(read_file(base / "client" / "root.json").value(), repository.root_bytes(2));

        run = run_client(download);
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        const auto downloaded = base / "downloads" / "taldor-0.17.0.tar.gz";
        QCOMPARE(read_file(downloaded).value(), std::string("the archive"));

        // A cached target is not fetched again: the served copy may be gone.
        std::filesystem::remove_all(base / "served" / "targets");
        QCOMPARE(run_client(download).exit_code, 0);

        // The file name carries the digest of the genuine content, so the client finds the file.
        // "the archivX" has the same 11 bytes in length, which leaves the hash as the only
        // difference.
        write_file_atomically(base / "served" / "targets" /
                                  (sha256_hex("the archive") + ".taldor-0.17.0.tar.gz"),
                              "the archivX");
        // Without this the cached copy would satisfy the command and the altered file would not be
        // fetched.
        std::filesystem::remove(downloaded);
        run = run_client(download);
        QCOMPARE(run.exit_code, 1);
        QVERIFY(run.err.contains(QStringLiteral("hash")));
        // Refused content must not be left under the target's name.
        QVERIFY(!std::filesystem::exists(downloaded));

        // Nothing is served under this path, so the refresh fails on a missing file.
        run = run_client({QStringLiteral("--metadata-dir"), metadata_dir, QStringLiteral("--metadata-url"),
                          text(server.url("/nothing/")), QStringLiteral("refresh")});
        QCOMPARE(run.exit_code, 1);
        QVERIFY(run.err.contains(QStringLiteral("not found")));
        // An unknown command also ends with status 1.
        QCOMPARE(
            run_client({QStringLiteral("--metadata-dir"), metadata_dir, QStringLiteral("fly")}).exit_code, 1);
    }
};

TALDOR_REGISTER_TEST(TufConformanceCliTest);
#include "tuf_conformance_cli_test.moc"
