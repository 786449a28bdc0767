// Signatures, thresholds, types, versions, expiry, lengths and hashes of one pass over root,
// timestamp, snapshot and targets, on metadata built and signed here with generated keys.
#include "support/test_registry.h"
#include "update/tuf/errors.h"
#include "update/tuf/repository_writer.h"
#include "update/tuf/trusted_metadata_set.h"

#include <QtTest>

using namespace taldor::tuf;

namespace {

using JsonEdit = std::function<void(nlohmann::json&)>;

// One repository state: the root's roles, who signs each role, and edits made to a role's
// signed part before signing or to its file after its parent described it.
struct Scenario {
    // What the root says about each role. It is held apart from `signers` so that a row can let a
    // file be signed by keys other than those the root names.
    std::map<std::string, RoleKeys> roles;
    std::map<std::string, std::vector<SigningKey>> signers;
    // Applied before signing, so the file carries a valid signature over the changed content and
    // only the checks on that content can refuse it.
    std::map<std::string, JsonEdit> edit_signed;
    // Applied after signing and after the parent recorded the file, so the bytes may no longer fit
    // the signature, the length or the hash.
    std::map<std::string, std::function<void(std::string&)>> edit_file;
    // When false, the snapshot lists targets.json without hashes. A row needs this for a changed
    // targets file to get past the hash check and reach the later ones.
    bool snapshot_lists_targets_hashes = true;
};

using ScenarioEdit = std::function<void(Scenario&)>;

// A fixed date that is handed to the metadata set as its clock, so the verdicts don't depend on
// the day the tests run. LATER is 1 July 2030, and EARLIER is a single second before NOW.
const TimePoint NOW = std::chrono::sys_days(std::chrono::year(2030) / 6 / 1);
const TimePoint LATER = NOW + std::chrono::days(30);
const TimePoint EARLIER = NOW - std::chrono::seconds(1);

Scenario valid_scenario() {
    Scenario scenario;
    for (const auto& role : {ROOT_ROLE, TIMESTAMP_ROLE, SNAPSHOT_ROLE, TARGETS_ROLE}) {
        scenario.roles[role].keys = {SigningKey::generate()};
        // At first each role is signed by exactly the key that the root lists for it, with one key
        // per role.
        scenario.signers[role] = scenario.roles[role].keys;
    }
    return scenario;
}

// The JSON is taken by value, so the edit works on this call's own copy. The edit has to precede
// sign_metadata for the signature to cover it.
std::string file_of(const Scenario& scenario, const std::string& role, nlohmann::json signed_json) {
    if (const auto edit = scenario.edit_signed.find(role); edit != scenario.edit_signed.end()) {
        edit->second(signed_json);
    }
    return sign_metadata(signed_json, scenario.signers.at(role));
}

void edit_file(const Scenario& scenario, const std::string& role, std::string& bytes) {
    if (const auto edit = scenario.edit_file.find(role); edit != scenario.edit_file.end()) {
        edit->second(bytes);
    }
}

// The name of the error class the pass ends with, or "accept".
std::string outcome(const Scenario& scenario) {
    // "archive" is 7 bytes long, which is the length recorded in the signed targets.
    const std::vector<TargetFile> files = {describe_target("taldor-0.17.0.tar.gz", "archive")};
    // The files are built from the bottom up, since each parent describes the bytes of its child,
    // but they are checked below from the root down.
    std::string targets = file_of(scenario, TARGETS_ROLE, make_targets_signed(1, LATER, files));
    std::string snapshot = file_of(
        scenario, SNAPSHOT_ROLE,
        make_snapshot_signed(
            1, LATER,
            {{"targets.json", describe_metadata(1, targets, scenario.snapshot_lists_targets_hashes)}}));
    // Only now, after the snapshot has described the original bytes. An edit made earlier would be
    // described along with the rest and cause no mismatch.
    edit_file(scenario, TARGETS_ROLE, targets);
    std::string timestamp = file_of(scenario, TIMESTAMP_ROLE,
                                    make_timestamp_signed(1, LATER, describe_metadata(1, snapshot, true)));
    // The same rule one level up: the timestamp has already recorded the snapshot's original
    // bytes.
    edit_file(scenario, SNAPSHOT_ROLE, snapshot);
    const std::string root = file_of(scenario, ROOT_ROLE, make_root_signed(1, LATER, scenario.roles, true));
    // Handlers are tried in order, so the more specific errors stand before RepositoryError. An
    // exception of another type leaves this function and fails the row.
    try {
        TrustedMetadataSet set(root, NOW);
        set.check_final_root();
        set.update_timestamp(timestamp);
        set.update_snapshot(snapshot, false);
        set.update_targets(targets);
        return "accept";
    } catch (const BadSignature&) {
        return "BadSignature";
    } catch (const ExpiredMetadata&) {
        return "ExpiredMetadata";
    } catch (const RollbackError&) {
        return "RollbackError";
    } catch (const LengthOrHashMismatch&) {
        return "LengthOrHashMismatch";
    } catch (const RepositoryError&) {
        return "RepositoryError";
    }
}

ScenarioEdit edit_signed(const std::string& role, JsonEdit edit) {
    // The lambda captures copies because it runs long after this call has returned. It assigns to
    // the role's slot, so a second edit of the same role would replace the first.
    return [role, edit](Scenario& scenario) { scenario.edit_signed[role] = edit; };
}

ScenarioEdit set_member(const std::string& role, const std::string& name, nlohmann::json value) {
    // Assigning through the name replaces an existing member or adds a new one, so the same helper
    // serves for wrong values and for unknown members.
    return edit_signed(role, [name, value](nlohmann::json& json) { json[name] = value; });
}

// The targets role gets two keys with threshold 2; `signers` picks who signs (indexes into the keys).
ScenarioEdit two_targets_keys(std::vector<int> signers) {
    return [signers](Scenario& scenario) {
        auto& role = scenario.roles[TARGETS_ROLE];
        // The key from valid_scenario keeps index 0 and the new one gets index 1. The root is
        // built later from the same roles, so it lists both.
        role.keys.push_back(SigningKey::generate());
        role.threshold = 2;
        scenario.signers[TARGETS_ROLE].clear();
        // An index may be repeated: {0, 0} makes the first key sign twice, which must still count
        // as one signature towards the threshold of 2.
        for (int index : signers) {
            scenario.signers[TARGETS_ROLE].push_back(role.keys.at(static_cast<std::size_t>(index)));
        }
    };
}

struct Row {
    const char* name;
    ScenarioEdit edit;
    const char* expected;
};

// Builds the whole table on each call, always in the same order, so an index from one call picks
// the same row in another. The edits are only stored here; they run, and generate any extra keys,
// when a test applies them.
std::vector<Row> rows() {
    const std::string expires_before = format_expires(EARLIER);
    return {
        {"valid", [](Scenario&) {}, "accept"},
        {"spec_version 1.0", set_member(TARGETS_ROLE, "spec_version", "1.0"), "accept"},
        {"unknown member ignored", set_member(TARGETS_ROLE, "x-extra", {{"a", 1}}), "accept"},
        {"spec_version 2.0.0", set_member(TARGETS_ROLE, "spec_version", "2.0.0"), "RepositoryError"},
        {"spec_version not a number", set_member(TIMESTAMP_ROLE, "spec_version", "1.x"), "RepositoryError"},
        {"wrong _type", set_member(TARGETS_ROLE, "_type", "snapshot"), "RepositoryError"},
        {"version 0", set_member(TIMESTAMP_ROLE, "version", 0), "RepositoryError"},
        {"expires without Z", set_member(SNAPSHOT_ROLE, "expires", "2030-07-01T00:00:00"), "RepositoryError"},
        {"float in signed",
         [](Scenario& scenario) {
             // Without listed hashes the changed file is not stopped by the hash check. The
             // expected RepositoryError shows that the fraction itself is refused before the
             // broken signature is reported.
             scenario.snapshot_lists_targets_hashes = false;
             scenario.edit_file[TARGETS_ROLE] = [](std::string& bytes) {
                 auto json = nlohmann::json::parse(bytes);
                 json["signed"]["x-ratio"] = 1.5;
                 bytes = json.dump();
             };
         },
         "RepositoryError"},
        {"threshold two met", two_targets_keys({0, 1}), "accept"},
        {"threshold two unmet", two_targets_keys({0}), "BadSignature"},
        {"one key signing twice", two_targets_keys({0, 0}), "BadSignature"},
        {"one key under two key IDs",
         [](Scenario& scenario) {
             auto& role = scenario.roles[TARGETS_ROLE];
             SigningKey alias = role.keys.front();
             // Same key pair, different ID. Both signatures verify, so counting key IDs would
             // reach the threshold of 2, while counting distinct keys gives 1.
             alias.keyid = std::string(64, 'a');
             role.keys.push_back(alias);
             role.threshold = 2;
             scenario.signers[TARGETS_ROLE] = role.keys;
         },
         "BadSignature"},
        {"duplicate key IDs in a role",
         edit_signed(ROOT_ROLE,
                     [](nlohmann::json& json) {
                         auto& role = json["roles"][TARGETS_ROLE];
                         // The root is edited before it is signed, so its signature holds and the
                         // repeated ID alone causes the refusal.
                         role["keyids"].push_back(role["keyids"][0]);
                     }),
         "RepositoryError"},
        {"threshold 0",
         edit_signed(ROOT_ROLE, [](nlohmann::json& json) { json["roles"]["snapshot"]["threshold"] = 0; }),
         "RepositoryError"},
        {"signed by another role's key",
         [](Scenario& scenario) { scenario.signers[TARGETS_ROLE] = scenario.roles[SNAPSHOT_ROLE].keys; },
         "BadSignature"},
        {"unsigned timestamp", [](Scenario& scenario) { scenario.signers[TIMESTAMP_ROLE].clear(); },
         "BadSignature"},
        {"unknown key type",
         edit_signed(ROOT_ROLE,
                     [](nlohmann::json& json) {
                         // The root with the unknown key type is itself accepted. The key just
                         // can't verify anything, so the pass fails later, at the targets
                         // signature, with BadSignature and not RepositoryError.
                         for (const auto& keyid : json["roles"][TARGETS_ROLE]["keyids"]) {
                             json["keys"][keyid.get<std::string>()]["keytype"] = "rsa";
                         }
                     }),
         "BadSignature"},
        {"malformed public key",
         edit_signed(ROOT_ROLE,
                     [](nlohmann::json& json) {
                         // "zz" is not hexadecimal. As with an unknown key type, a malformed key
                         // counts as one that verifies nothing and does not make the root invalid.
                         for (const auto& keyid : json["roles"][TARGETS_ROLE]["keyids"]) {
                             json["keys"][keyid.get<std::string>()]["keyval"]["public"] = "zz";
                         }
                     }),
         "BadSignature"},
        {"root expired", set_member(ROOT_ROLE, "expires", expires_before), "ExpiredMetadata"},
        {"timestamp expired", set_member(TIMESTAMP_ROLE, "expires", expires_before), "ExpiredMetadata"},
        {"snapshot expired", set_member(SNAPSHOT_ROLE, "expires", expires_before), "ExpiredMetadata"},
        {"targets expired", set_member(TARGETS_ROLE, "expires", expires_before), "ExpiredMetadata"},
        {"expires after the clock's last year", set_member(TIMESTAMP_ROLE, "expires", "4072-12-11T22:10:48Z"),
         "accept"},
        {"expires in the year 9999", set_member(ROOT_ROLE, "expires", "9999-12-31T23:59:59Z"), "accept"},
        {"expires before the clock's first year", set_member(TARGETS_ROLE, "expires", "0001-01-01T00:00:00Z"),
         "ExpiredMetadata"},
        {"targets version not the listed one", set_member(TARGETS_ROLE, "version", 2), "RollbackError"},
        {"snapshot version not the listed one", set_member(SNAPSHOT_ROLE, "version", 2), "RollbackError"},
        {"snapshot file changed",
         [](Scenario& scenario) {
             // A space at the end leaves the JSON and its signature valid, but the file is one
             // byte longer than the timestamp recorded, so the length and hash check has to catch
             // it.
             scenario.edit_file[SNAPSHOT_ROLE] = [](std::string& bytes) { bytes += ' '; };
         },
         "LengthOrHashMismatch"},
        {"targets file changed, hashes listed",
         [](Scenario& scenario) {
             scenario.edit_file[TARGETS_ROLE] = [](std::string& bytes) { bytes += ' '; };
         },
         "LengthOrHashMismatch"},
        {"targets reformatted, no hashes listed: signature still holds",
         [](Scenario& scenario) {
             // Indenting changes the file's bytes but not its content. Acceptance shows that the
             // signature is checked over a normalised form of the signed part and not over the
             // bytes as received.
             scenario.snapshot_lists_targets_hashes = false;
             scenario.edit_file[TARGETS_ROLE] = [](std::string& bytes) {
                 bytes = nlohmann::json::parse(bytes).dump(4);
             };
         },
         "accept"},
        {"targets signed part edited, no hashes listed",
         [](Scenario& scenario) {
             scenario.snapshot_lists_targets_hashes = false;
             scenario.edit_file[TARGETS_ROLE] = [](std::string& bytes) {
                 auto json = nlohmann::json::parse(bytes);
                 // The signed length was 7. Raising it to 8 keeps the file well formed and, with
                 // no hashes listed, leaves the signature as the check that must notice.
                 json["signed"]["targets"]["taldor-0.17.0.tar.gz"]["length"] = 8;
                 bytes = json.dump();
             };
         },
         "BadSignature"},
    };
}

} // namespace

class TufTrustedSetTest : public QObject {
    Q_OBJECT

private slots:
    void givesVerdict_data() {
        // Only the row's index goes through the data table, and the test function looks the edit
        // up again in rows().
        QTest::addColumn<int>("row");
        const auto table = rows();
        for (std::size_t i = 0; i < table.size(); ++i) {
            QTest::newRow(table[i].name) << static_cast<int>(i);
        }
    }

    void givesVerdict() {
        QFETCH(int, row);
        // The row is copied because the vector returned by rows() is gone at the end of this
        // statement.
        const Row entry = rows().at(static_cast<std::size_t>(row));
        Scenario scenario = valid_scenario();
        // The edit is applied to a newly built valid scenario with its own keys, so one row can't
        // influence another, and a refusal comes from this edit alone.
        entry.edit(scenario);
        QCOMPARE(QString::fromStdString(outcome(scenario)), QString::fromLatin1(entry.expected));
    }
};

TALDOR_REGISTER_TEST(TufTrustedSetTest);
#include "tuf_trusted_set_test.moc"
