// The program's update client on the TUF updater: which archive it offers, the trusted entries it
// lists, and that only a verified download reaches the installer.
#include "support/temp_folder.h"
#include "support/test_registry.h"
#include "tuf_test_repository.h"
#include "update/tuf/errors.h"
#include "update/tuf/local_storage.h"
#include "update/tuf_update_client.h"

#include <QtTest>

using namespace taldor;
using taldor::testing::serve_repository_folder;
using taldor::testing::TempFolder;
using taldor::testing::TufTestRepository;
namespace fs = std::filesystem;

namespace {

// A repository with the given archives (name -> bytes), served from a folder, and a client
// folder that trusts its root.
using Archives = std::map<std::string, std::string>; // name -> bytes

// One temporary folder holds both sides: "metadata" and "targets" belong to the client, "served"
// to the repository. The bench must outlive the clients it makes, because their install callback
// writes into it.
class ClientBench {
public:
    // Targets are added before write(), so the served metadata lists them. Root version 1 is then
    // copied to the client's folder as its starting point of trust; creating a client fails
    // without it.
    explicit ClientBench(const Archives& targets) {
        for (const auto& [name, bytes] : targets) {
            m_repository.add_target(name, bytes);
        }
        m_repository.write(served());
        tuf::write_file_atomically(base() / "metadata" / "root.json", m_repository.root_bytes(1));
    }
    fs::path base() const { return m_folder.path().toStdString(); }
    fs::path served() const { return base() / "served"; }

    // The callback takes the installer's place and only records the archive path it is given. It
    // captures this bench by pointer.
    std::unique_ptr<update::TufUpdateClient> client(const QString& current_version) {
        update::UpdateClientSettings settings;
        settings.app_name = QStringLiteral("taldor");
        settings.current_version = current_version;
        settings.metadata_dir = QString::fromStdString((base() / "metadata").string());
        settings.target_dir = QString::fromStdString((base() / "targets").string());
        settings.metadata_base_url = QString::fromStdString(taldor::testing::TEST_METADATA_URL);
        settings.target_base_url = QString::fromStdString(taldor::testing::TEST_TARGETS_URL);
        return std::make_unique<update::TufUpdateClient>(
            settings, serve_repository_folder(served()),
            [this](const QString& archive) { installed.append(archive); });
    }

    // Paths handed to the install callback, in call order. An empty list means that no download
    // got as far as the installer.
    QStringList installed;

private:
    TempFolder m_folder;
    TufTestRepository m_repository;
};

QString text_of(const std::optional<QString>& text) {
    return text.value_or(QStringLiteral("<none>"));
}

} // namespace

class TufUpdateClientTest : public QObject {
    Q_OBJECT

private slots:
    // A version is expected only for the program's own name, numeric pieces and the .tar.gz
    // ending; the other rows differ from that in one respect each.
    void archiveNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::newRow("archive") << "taldor-0.17.0.tar.gz"
                                 << "0.17.0";
        QTest::newRow("two pieces") << "taldor-1.2.tar.gz"
                                    << "1.2";
        QTest::newRow("release candidate") << "taldor-0.17.0rc1.tar.gz"
                                           << "<none>";
        QTest::newRow("another program") << "other-0.17.0.tar.gz"
                                         << "<none>";
        QTest::newRow("zip") << "taldor-0.17.0.zip"
                             << "<none>";
        QTest::newRow("patch") << "taldor-0.17.0.patch"
                               << "<none>";
    }
    void archiveNames() {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QCOMPARE(text_of(update::update_archive_version(name, QStringLiteral("taldor"))), version);
    }

    void newestArchiveIsOffered_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("latest");
        // Versions must compare piece by piece as numbers: 10 is above 9, while as text "0.10.0"
        // would sort before "0.9.0".
        QTest::newRow("older program, 0.10.0 above 0.9.0") << "0.9.1" << true << "0.10.0";
        QTest::newRow("same version") << "0.10.0" << false << "0.10.0";
        // The lengths differ here: 0.11 beats 0.10.0 on its second piece, 11 against 10, so
        // nothing is offered although the latest version is still reported.
        QTest::newRow("newer program") << "0.11" << false << "0.10.0";
    }
    void newestArchiveIsOffered() {
        QFETCH(QString, current);
        QFETCH(bool, available);
        QFETCH(QString, latest);
        ClientBench bench(
            Archives{{"taldor-0.9.0.tar.gz", "a"}, {"taldor-0.10.0.tar.gz", "b"}, {"notes.txt", "c"}});
        auto client = bench.client(current);
        const std::optional<update::UpdateDescription> description = client->check();
        QVERIFY(description.has_value());
        QCOMPARE(description->available.value_or(false), available);
        QCOMPARE(text_of(description->latest_version), latest);
        const QList<update::TargetEntry> entries = client->trusted_target_entries();
        // notes.txt is counted too: the trusted entries cover all signed targets, not just
        // archives.
        QCOMPARE(entries.size(), 3);
        int archives = 0;
        for (const update::TargetEntry& entry : entries) {
            // The conditional applies to the whole && expression, so an entry adds 1 only if it is
            // an archive and also carries the client's current archive name.
            archives += entry.is_archive && entry.name == client->current_archive_name() ? 1 : 0;
        }
        QCOMPARE(archives, 2);
    }

    void repositoryWithoutArchivesOffersNothing() {
        ClientBench bench(Archives{{"notes.txt", "c"}});
        // With no archive at all, check() gives an empty optional, which differs from a
        // description whose `available` is false.
        QVERIFY(!bench.client(QStringLiteral("0.16.2"))->check().has_value());
    }

    void verifiedArchiveReachesTheInstaller() {
        ClientBench bench(Archives{{"taldor-0.17.0.tar.gz", "the new program"}});
        auto client = bench.client(QStringLiteral("0.16.2"));
        const std::optional<update::UpdateDescription> description = client->check();
        QVERIFY(description.has_value());
        client->download_and_install(*description);
        // Read right after the call, so the callback has to run before download_and_install()
        // returns.
        QCOMPARE(bench.installed.size(), 1);
        QCOMPARE(*tuf::read_file(bench.installed.first().toStdString()), std::string("the new program"));
    }

    void alteredArchiveNeverReachesTheInstaller() {
        ClientBench bench(Archives{{"taldor-0.17.0.tar.gz", "the new program"}});
        // The files are changed after the metadata was written, so check() still succeeds and only
        // the download can notice. Overwriting every regular file spares the test from knowing the
        // served file names.
        for (const auto& entry : fs::recursive_directory_iterator(bench.served() / "targets")) {
            if (entry.is_regular_file()) {
                // Both texts are 15 bytes long, so a length check passes and the hash has to catch
                // the change.
                tuf::write_file_atomically(entry.path(), "the new pr0gram");
            }
        }
        auto client = bench.client(QStringLiteral("0.16.2"));
        const std::optional<update::UpdateDescription> description = client->check();
        QVERIFY(description.has_value());
        QVERIFY_THROWS_EXCEPTION(tuf::TufError, client->download_and_install(*description));
        QVERIFY(bench.installed.isEmpty());
    }

    void missingTrustedRootFailsCreation() {
        ClientBench bench(Archives{});
        fs::remove(bench.base() / "metadata" / "root.json");
        // The exception must come from creating the client; check() is not called.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, bench.client(QStringLiteral("0.16.2")));
    }
};

TALDOR_REGISTER_TEST(TufUpdateClientTest);
#include "tuf_update_client_test.moc"
