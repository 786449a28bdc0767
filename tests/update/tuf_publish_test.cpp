// The maker's publishing tool: a repository it creates and extends is accepted by the update
// client, versions go up with every change, and the private key never lands in the repository.
#include "support/temp_folder.h"
#include "support/test_registry.h"
#include "tuf_test_repository.h"
#include "update/tuf/local_storage.h"
#include "update/tuf/updater.h"
#include "update_repository.h"

#include <QtTest>

using namespace taldor;
using taldor::testing::serve_repository_folder;
using taldor::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// A publisher's working area in a temporary folder. The members are initialised in the order of
// their declaration: base reads folder, and options reads base, so they can't be reordered. The
// key file lies in "maker", beside the repository and not inside it.
struct Published {
    TempFolder folder;
    fs::path base = folder.path().toStdString();
    publish::PublishOptions options{base / "repository", base / "maker" / "key.json"};

    // The archive is written outside the repository, so only add_target can bring it in. A second
    // call with the same name replaces the bytes, which is how a rebuilt archive is imitated.
    fs::path archive(const std::string& name, const std::string& bytes) const {
        tuf::write_file_atomically(base / name, bytes);
        return base / name;
    }
    // A client that trusts the repository's first root and has seen nothing yet (or, with
    // `client` given, what an earlier refresh stored there).
    tuf::Updater client(const std::string& name = "client") const {
        // Needs init_repository to have run, because the optional is dereferenced unchecked.
        // root.json is set back to version 1 on each call, while other files that an earlier
        // refresh left in the folder stay. A second client of the same name therefore still
        // remembers the versions it has seen.
        tuf::write_file_atomically(base / name / "root.json",
                                   *tuf::read_file(options.repository / "metadata" / "1.root.json"));
        tuf::UpdaterConfig config;
        config.metadata_dir = base / name;
        config.metadata_base_url = taldor::testing::TEST_METADATA_URL;
        config.target_base_url = taldor::testing::TEST_TARGETS_URL;
        config.target_dir = base / (name + "-downloads");
        return tuf::Updater(config, serve_repository_folder(options.repository));
    }
};

// Reads the version straight from the file on disk, without going through the update client or
// checking signatures.
std::uint64_t version_in(const fs::path& file) {
    return nlohmann::json::parse(*tuf::read_file(file))["signed"]["version"].get<std::uint64_t>();
}

} // namespace

class TufPublishTest : public QObject {
    Q_OBJECT

private slots:
    void publishedVersionsReachTheClient() {
        Published published;
        publish::init_repository(published.options);
        tuf::Updater empty = published.client();
        empty.refresh();
        QVERIFY(empty.trusted_targets().empty());

        publish::add_target(published.options, published.archive("taldor-0.16.2.tar.gz", "old"));
        publish::add_target(published.options, published.archive("taldor-0.17.0.tar.gz", "new program"));
        // Another name means another folder, so this client knows only the first root and nothing
        // of the empty repository that the first client saw.
        tuf::Updater client = published.client("client2");
        // No refresh() comes before this call, so the lookup itself has to load the metadata for
        // the target to be found.
        const std::optional<tuf::TargetFile> target = client.get_targetinfo("taldor-0.17.0.tar.gz");
        QVERIFY(target.has_value());
        QCOMPARE(client.trusted_targets().size(), std::size_t(2));
        const fs::path downloaded = client.download_target(*target);
        QCOMPARE(*tuf::read_file(downloaded), std::string("new program"));
        const fs::path metadata = published.options.repository / "metadata";
        // init_repository accounts for version 1 and each of the two add_target calls for one
        // more: 1 + 2 = 3.
        QCOMPARE(version_in(metadata / "targets.json"), std::uint64_t(3));
        QCOMPARE(version_in(metadata / "timestamp.json"), std::uint64_t(3));
    }

    void replacedArchiveAndRefreshKeepAClientCurrent() {
        Published published;
        publish::init_repository(published.options);
        publish::add_target(published.options, published.archive("taldor-0.17.0.tar.gz", "first build"));
        // The updater is a temporary, and what outlives it is the metadata stored in the "client"
        // folder. The later client opens that folder and compares the new versions with it.
        published.client().refresh();
        // Same name, other bytes: the entry has to be replaced, so the list below still holds one
        // target, now with the second build's content.
        publish::add_target(published.options, published.archive("taldor-0.17.0.tar.gz", "second build"));
        publish::refresh_repository(published.options);
        // The same client folder: the versions it stored must only go up.
        tuf::Updater again = published.client();
        const std::optional<tuf::TargetFile> target = again.get_targetinfo("taldor-0.17.0.tar.gz");
        QVERIFY(target.has_value());
        QCOMPARE(again.trusted_targets().size(), std::size_t(1));
        QCOMPARE(*tuf::read_file(again.download_target(*target)), std::string("second build"));
    }

    void keyStaysOutOfTheRepository() {
        Published published;
        publish::init_repository(published.options);
        QVERIFY(fs::exists(published.options.key_file));
#ifndef _WIN32
        // Masking with perms::all keeps the nine read, write and execute bits. The result must be
        // exactly 0600, so any access for group or others fails the test.
        QCOMPARE(fs::status(published.options.key_file).permissions() & fs::perms::all,
                 fs::perms::owner_read | fs::perms::owner_write);
#endif
        const std::string key = *tuf::read_file(published.options.key_file);
        // The search uses the key's private text alone and not the whole key file, so it would
        // also find the key embedded in some other file.
        const std::string secret = nlohmann::json::parse(key)["private"].get<std::string>();
        for (const auto& entry : fs::recursive_directory_iterator(published.options.repository)) {
            if (entry.is_regular_file()) {
                QVERIFY2(tuf::read_file(entry.path())->find(secret) == std::string::npos,
                         entry.path().string().c_str());
            }
        }
        // A changed copy leaves published.options as it was, so the last check below still runs
        // against the repository that really exists.
        publish::PublishOptions inside = published.options;
        inside.key_file = published.options.repository / "key.json";
        QVERIFY_THROWS_EXCEPTION(publish::PublishError, publish::refresh_repository(inside));
        // The repository was created at the start of this test, so a second init has to be refused
        // instead of replacing it.
        QVERIFY_THROWS_EXCEPTION(publish::PublishError, publish::init_repository(published.options));
    }
};

TALDOR_REGISTER_TEST(TufPublishTest);
#include "tuf_publish_test.moc"
