// The updater over a repository folder: versions going down between two refreshes, root
// rotation, the size cap, metadata stored as served, and the target cache and download.
#include "support/temp_folder.h"
#include "support/test_registry.h"
#include "tuf_test_repository.h"
#include "update/tuf/errors.h"
#include "update/tuf/local_storage.h"
#include "update/tuf/updater.h"

#include <QtTest>

using namespace taldor::tuf;
using taldor::testing::serve_repository_folder;
using taldor::testing::TempFolder;
using taldor::testing::TufTestRepository;

namespace {

const std::string ARCHIVE = "taldor-0.17.0.tar.gz";

// A client folder and a served repository folder; each updater made here starts from the
// client's stored metadata.
class Bench {
public:
    // Root version 1 is stored even if the repository has rotated its root key since, so the
    // updater has to walk through the later roots itself.
    explicit Bench(const TufTestRepository& repository) : m_client(m_folder.path().toStdString()) {
        write_file_atomically(m_client / "client" / "root.json", repository.root_bytes(1));
    }
    std::filesystem::path served() const { return m_client / "served"; }
    std::filesystem::path client() const { return m_client / "client"; }
    std::filesystem::path downloads() const { return m_client / "downloads"; }

    // The config is taken by value: folders and URLs are overwritten here, while limits set by the
    // caller are kept. Each call makes a new Updater, so what one refresh learned reaches the next
    // only through the files in client().
    Updater updater(UpdaterConfig config = {}) const {
        config.metadata_dir = client();
        config.metadata_base_url = taldor::testing::TEST_METADATA_URL;
        config.target_base_url = taldor::testing::TEST_TARGETS_URL;
        config.target_dir = downloads();
        return Updater(config, serve_repository_folder(served()));
    }

private:
    // Must stay declared before m_client, whose initializer reads this folder's path.
    TempFolder m_folder;
    std::filesystem::path m_client;
};

} // namespace

class TufUpdaterTest : public QObject {
    Q_OBJECT

private slots:
    void checksVersionsAgainstTheStoredMetadata_data() {
        QTest::addColumn<int>("timestamp");
        QTest::addColumn<int>("snapshot");
        QTest::addColumn<int>("targets");
        QTest::addColumn<bool>("accepted");
        // The first refresh sees every role at version 3.
        QTest::newRow("every version up") << 4 << 4 << 4 << true;
        // Equal versions are no rollback: a second refresh against an unchanged repository has to
        // succeed.
        QTest::newRow("nothing changed") << 3 << 3 << 3 << true;
        QTest::newRow("timestamp down") << 2 << 3 << 3 << false;
        // The timestamp goes up to 4 so that the snapshot, from 3 to 2, is the only role going
        // down. The next row raises timestamp and snapshot for the same reason.
        QTest::newRow("snapshot down") << 4 << 2 << 3 << false;
        QTest::newRow("targets down") << 4 << 4 << 2 << false;
    }

    void checksVersionsAgainstTheStoredMetadata() {
        QFETCH(int, timestamp);
        QFETCH(int, snapshot);
        QFETCH(int, targets);
        QFETCH(bool, accepted);
        TufTestRepository repository;
        repository.add_target(ARCHIVE, "archive");
        Bench bench(repository);
        for (const auto& role : {TIMESTAMP_ROLE, SNAPSHOT_ROLE, TARGETS_ROLE}) {
            repository.set_version(role, 3);
        }
        repository.write(bench.served());
        // Leaves version 3 of the roles in the client folder; the second updater below compares
        // against these files.
        bench.updater().refresh();

        // Clears the first round's files, so that the second refresh can only find what the second
        // write() puts there.
        std::filesystem::remove_all(bench.served());
        repository.set_version(TIMESTAMP_ROLE, static_cast<std::uint64_t>(timestamp));
        repository.set_version(SNAPSHOT_ROLE, static_cast<std::uint64_t>(snapshot));
        repository.set_version(TARGETS_ROLE, static_cast<std::uint64_t>(targets));
        repository.write(bench.served());
        bool refreshed = false;
        // Only RollbackError counts as a refusal. Another exception is not caught here and so
        // cannot pass for the expected result.
        try {
            bench.updater().refresh();
            refreshed = true;
        } catch (const RollbackError&) {
        }
        QCOMPARE(refreshed, accepted);
    }

    void followsRootRotationsUpToTheLimit_data() {
        QTest::addColumn<int>("max_rotations");
        QTest::addColumn<int>("final_version");
        // Two rotations lead from root 1 to root 3. A limit of 32 lets the updater reach 3; a
        // limit of 1 stops it at 2, and the refresh is still expected to succeed.
        QTest::newRow("every rotation") << 32 << 3;
        QTest::newRow("limited to one") << 1 << 2;
    }

    void followsRootRotationsUpToTheLimit() {
        QFETCH(int, max_rotations);
        QFETCH(int, final_version);
        TufTestRepository repository;
        repository.add_target(ARCHIVE, "archive");
        repository.rotate_key(ROOT_ROLE);
        repository.rotate_key(ROOT_ROLE);
        // Made after both rotations, yet the client still gets root 1, which leaves two steps to
        // follow.
        Bench bench(repository);
        repository.write(bench.served());
        UpdaterConfig config;
        config.max_root_rotations = static_cast<std::uint64_t>(max_rotations);
        bench.updater(config).refresh();
        // The stored root is compared byte for byte with the root of the expected version, which
        // shows where the updater stopped.
        QCOMPARE(read_file(bench.client() / "root.json").value(),
                 repository.root_bytes(static_cast<std::uint64_t>(final_version)));
    }

    void refusesTimestampOverItsCap() {
        TufTestRepository repository;
        Bench bench(repository);
        repository.write(bench.served());
        UpdaterConfig config;
        // 64 bytes is too little for a signed timestamp, so the refresh has to end with TooLong
        // rather than another download failure.
        config.timestamp_max_length = 64;
        try {
            bench.updater(config).refresh();
            QFAIL("a timestamp over the cap was accepted");
        } catch (const DownloadError& error) {
            QCOMPARE(error.failure(), DownloadFailure::TooLong);
        }
    }

    void storesMetadataAsServedAndDownloadsTargets() {
        TufTestRepository repository;
        repository.add_target("notes/read me.txt", "read me");
        Bench bench(repository);
        // Version 2 makes the served name, 2.snapshot.json, differ from the client's name,
        // snapshot.json. The timestamp has no version in its name on either side.
        repository.set_version(SNAPSHOT_ROLE, 2);
        repository.write(bench.served());
        Updater updater = bench.updater();
        // No refresh() comes first: the lookup has to load the metadata on its own.
        const auto info = updater.get_targetinfo("notes/read me.txt");
        QVERIFY(info.has_value());
        QVERIFY(!updater.get_targetinfo("notes/other.txt").has_value());
        QCOMPARE(updater.trusted_targets().size(), std::size_t(1));
        QCOMPARE(read_file(bench.client() / "snapshot.json").value(),
                 read_file(bench.served() / "metadata" / "2.snapshot.json").value());
        QCOMPARE(read_file(bench.client() / "timestamp.json").value(),
                 read_file(bench.served() / "metadata" / "timestamp.json").value());

        // The cache is checked in three states: a miss before the download, a hit after it, and a
        // miss again once the file has changed.
        QVERIFY(!updater.find_cached_target(*info).has_value());
        const auto file = updater.download_target(*info);
        // The slash becomes %2F and the space %20, so a target name with a folder in it ends up as
        // one flat file.
        QCOMPARE(file, bench.downloads() / "notes%2Fread%20me.txt");
        QCOMPARE(read_file(file).value(), std::string("read me"));
        QCOMPARE(updater.find_cached_target(*info).value(), file);
        // "read it" is as long as "read me", 7 bytes, so the cache lookup has to compare hashes
        // and not just sizes.
        write_file_atomically(file, "read it");
        QVERIFY(!updater.find_cached_target(*info).has_value());
    }

    void refusesTamperedTarget() {
        TufTestRepository repository;
        repository.add_target(ARCHIVE, "archive");
        Bench bench(repository);
        repository.write(bench.served());
        for (const auto& served : std::filesystem::directory_iterator(bench.served() / "targets")) {
            // Again the length stays at 7 bytes, so only the hash gives the change away.
            write_file_atomically(served.path(), "archivX");
        }
        Updater updater = bench.updater();
        const auto info = updater.get_targetinfo(ARCHIVE);
        QVERIFY(info.has_value());
        QVERIFY_THROWS_EXCEPTION(LengthOrHashMismatch, updater.download_target(*info));
        // After the mismatch nothing may be left under the target's final name, where a later
        // lookup would find it.
        QVERIFY(!std::filesystem::exists(bench.downloads() / ARCHIVE));
    }
};

TALDOR_REGISTER_TEST(TufUpdaterTest);
#include "tuf_updater_test.moc"
