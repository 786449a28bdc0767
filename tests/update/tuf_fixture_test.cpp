// Runs every repository case of tests/update/tuf_fixtures (written with tuf-js, good and tampered)
// through the updater, step by step on one client metadata folder, and compares each step's
// verdict with the case's. Two cases built here with the signing helpers run as well.
#include "support/temp_folder.h"
#include "support/test_registry.h"
#include "tuf_test_repository.h"
#include "update/tuf/errors.h"
#include "update/tuf/local_storage.h"
#include "update/tuf/updater.h"

#include <QDir>
#include <QtTest>
#include <nlohmann/json.hpp>

using namespace taldor::tuf;
using taldor::testing::TempFolder;
using taldor::testing::TufTestRepository;

namespace {

// A case of two steps on one repository: `between` changes it after the first step, which is accepted.
void write_two_step_case(const std::filesystem::path& folder, TufTestRepository& repository,
                         const std::function<void(TufTestRepository&)>& between,
                         const nlohmann::json& description, const std::string& second_verdict) {
    // The first state must be on disk before `between` changes the repository. Both steps come
    // from the same object, so keys that `between` leaves alone stay the same and the client's
    // trust carries over from one step to the next.
    repository.write(folder / "step0");
    between(repository);
    repository.write(folder / "step1");
    nlohmann::json text = description;
    // nlohmann::json turns a braced list into an object when every element is a pair that starts
    // with a string, and into an array otherwise. Each inner list here becomes an object with
    // "dir" and "expect", and the outer one an array of two steps.
    text["steps"] = {{{"dir", "step0"}, {"expect", "accept"}},
                     {{"dir", "step1"}, {"expect", second_verdict}}};
    write_file_atomically(folder / "case.json", text.dump(2));
    // The client starts from root version 1 even if `between` published version 2, so it has to
    // find and verify the newer root by itself.
    write_file_atomically(folder / "trusted_root.json", repository.root_bytes(1));
}

// A timestamp whose version goes down after a good update: the second step is refused.
void write_timestamp_rollback_case(const std::filesystem::path& folder) {
    TufTestRepository repository;
    repository.add_target("taldor-0.17.0.tar.gz", "archive bytes");
    // Step 0 is written with timestamp version 3 and step 1 with version 2. Nothing else changes,
    // so the lower version is the only ground for refusing the second step.
    repository.set_version(TIMESTAMP_ROLE, 3);
    write_two_step_case(
        folder, repository, [](TufTestRepository& changed) { changed.set_version(TIMESTAMP_ROLE, 2); },
        {{"description", "timestamp version 3, then 2"},
         {"attack", "rollback"},
         {"target", "taldor-0.17.0.tar.gz"}},
        "reject");
}

// The timestamp key is replaced after a timestamp with a high version: the new key's lower
// versions are accepted (the stored timestamp is dropped).
void write_fast_forward_case(const std::filesystem::path& folder) {
    // Without consistent snapshots the files keep their plain names, such as
    // targets/notes/readme.txt. The rollback case uses the default, so the two local cases cover
    // both naming schemes.
    TufTestRepository repository(false);
    repository.add_target("notes/readme.txt", "read me");
    repository.set_version(TIMESTAMP_ROLE, 50);
    write_two_step_case(
        folder, repository,
        [](TufTestRepository& changed) {
            // This publishes root version 2 with the new timestamp key, signed by the unchanged
            // root key. Without that new root, going from timestamp version 50 to version 1 would
            // be a plain rollback.
            changed.rotate_key(TIMESTAMP_ROLE);
            changed.set_version(TIMESTAMP_ROLE, 1);
        },
        {{"description", "timestamp key rotated after version 50; the new timestamp has version 1"},
         {"attack", "fast-forward"},
         {"target", "notes/readme.txt"}},
        "accept");
}

// "accept", or "reject" with the reason; other exceptions fail the test.
std::pair<std::string, std::string> run_step(const std::filesystem::path& step,
                                             const std::filesystem::path& client,
                                             const nlohmann::json& target) {
    // The metadata folder is shared by all steps of a case, because later verdicts depend on what
    // earlier steps stored. Downloads go to a folder named after the step, for example
    // targets/step1, so a file from an earlier step can't stand in for a new download.
    UpdaterConfig config{client / "metadata", taldor::testing::TEST_METADATA_URL,
                         taldor::testing::TEST_TARGETS_URL, client / "targets" / step.filename()};
    try {
        Updater updater(config, taldor::testing::serve_repository_folder(step));
        updater.refresh();
        // A case whose "target" is not a string, such as null, is judged by the refresh alone.
        if (target.is_string()) {
            const auto info = updater.get_targetinfo(target.get<std::string>());
            // A target that is not listed raises no exception here, so it has to be turned into a
            // refusal explicitly.
            if (!info) {
                return {"reject", "the target is not listed"};
            }
            const auto file = updater.download_target(*info);
            if (read_file(file).value_or("").size() != info->length) {
                return {"accept", "but the downloaded file has the wrong length"};
            }
        }
        return {"accept", ""};
    } catch (const TufError& error) {
        return {"reject", error.what()};
    }
}

} // namespace

class TufFixtureTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before it asks for the data rows, so the two local cases are on disk when
    // the data function lists m_local.
    void initTestCase() {
        const std::filesystem::path local = m_local.path().toStdString();
        write_timestamp_rollback_case(local / "local-rollback-timestamp");
        write_fast_forward_case(local / "local-fastforward-timestamp-key");
    }

    void givesEachStepTheCaseVerdict_data() {
        QTest::addColumn<QString>("folder");
        // Without the variable, the source folder is taken to be two levels above the program: a
        // test in /src/build/tests gives /src.
        QString source = qEnvironmentVariable("TALDOR_SOURCE_DIR");
        if (source.isEmpty()) {
            source = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../.."));
        }
        const QString shared = QDir(source).filePath(QStringLiteral("tests/update/tuf_fixtures"));
        // Both folders are listed the same way, in name order. A folder that can't be listed
        // yields no rows and does not stop the other one from being used.
        for (const QString& root : {shared, m_local.path()}) {
            const QDir folder(root);
            for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                // A subfolder counts as a case only if it holds a case.json, so helper folders may
                // lie beside the cases.
                if (QFile::exists(folder.filePath(name + QStringLiteral("/case.json")))) {
                    QTest::newRow(qPrintable(name)) << folder.filePath(name);
                }
            }
        }
    }

    void givesEachStepTheCaseVerdict() {
        QFETCH(QString, folder);
        const std::filesystem::path case_folder = folder.toStdString();
        const auto description = nlohmann::json::parse(read_file(case_folder / "case.json").value());
        // Each case gets a new client folder, created outside the step loop so that its stored
        // metadata lives through all the steps but never reaches another case.
        TempFolder client;
        const std::filesystem::path client_folder = client.path().toStdString();
        // The client's trust is seeded with the case's root before the first step. If the fixture
        // lacks that file, value() throws and the case fails instead of passing unnoticed.
        write_file_atomically(client_folder / "metadata" / "root.json",
                              read_file(case_folder / "trusted_root.json").value());
        // The steps run in the order of the array. QFAIL leaves the function at the first wrong
        // verdict, so later steps are not judged on a client state that is already off.
        for (const auto& step : description.at("steps")) {
            const std::string dir = step.at("dir").get<std::string>();
            const auto [verdict, reason] =
                run_step(case_folder / dir, client_folder, description.at("target"));
            const std::string expected = step.at("expect").get<std::string>();
            if (verdict != expected) {
                QFAIL(qPrintable(QStringLiteral("step %1: expected %2, got %3 (%4)")
                                     .arg(QString::fromStdString(dir), QString::fromStdString(expected),
                                          QString::fromStdString(verdict), QString::fromStdString(reason))));
            }
        }
    }

private:
    // Lives as long as the test object, since the data rows hold paths into this folder and the
    // test function reads them later.
    TempFolder m_local;
};

TALDOR_REGISTER_TEST(TufFixtureTest);
#include "tuf_fixture_test.moc"
