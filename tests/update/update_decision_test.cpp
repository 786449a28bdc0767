/*
 * Checks how an available update is decided and where its version comes from, with a scripted
 * client and lambdas in place of the network. decide_update gets the client's description and a
 * callback that looks up the repository's version; the tests check both the decision and whether
 * the callback was called. The two detection tests cover the source behind such a callback: the
 * client's trusted entries come first, and targets.json is fetched when they give no archive. The
 * lambdas count or record their calls, so an unneeded request fails a test even when the version
 * is right.
 */
#include "fake_update_client.h"
#include "support/test_registry.h"
#include "update/latest_version.h"
#include "update/update_decision.h"

#include <QTest>
#include <stdexcept>

using namespace taldor;
using namespace taldor::update;
using taldor::testing::FakeUpdateClient;
using taldor::testing::FakeUpdateScript;

class UpdateDecisionTest : public QObject {
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void logLines();
    void latestFromTrustedTargets_data();
    void latestFromTrustedTargets();
    void latestFromUnverifiedTargetsJson_data();
    void latestFromUnverifiedTargetsJson();
};

namespace {

// The running version for the decisions and log lines; rows count as newer or older against
// 0.16.2.
const QString CURRENT = QStringLiteral("0.16.2");

// A column value: an invalid QVariant stands for a missing part.
std::optional<QString> optional_text(const QVariant& value) {
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

// Where the repository must not be asked, `detected` often holds a version that would change the
// result, so a wrong lookup shows in the decision as well as in detect_asked.
void UpdateDecisionTest::decision_data() {
    QTest::addColumn<bool>("described");
    QTest::addColumn<QVariant>("flag"); // bool, or invalid when the description has none
    QTest::addColumn<QVariant>("latest");
    QTest::addColumn<QVariant>("detected"); // what the repository's targets give
    QTest::addColumn<bool>("available");
    QTest::addColumn<QVariant>("decided_latest");
    QTest::addColumn<bool>("detect_asked");
    const QVariant none;
    const QVariant v17(QStringLiteral("0.17.0"));
    QTest::newRow("nothing described, repository has 0.17.0")
        << false << none << none << v17 << true << v17 << true;
    QTest::newRow("nothing described, repository has nothing")
        << false << none << none << none << false << none << true;
    // The version found is reported as the latest although nothing is available, because 0.16.2 is
    // not newer than itself.
    QTest::newRow("nothing described, repository has the running version")
        << false << none << none << QVariant(CURRENT) << false << QVariant(CURRENT) << true;
    // A set flag is enough by itself. The latest version stays unknown even though the repository
    // could have given 0.17.0.
    QTest::newRow("flag set, no version") << true << QVariant(true) << none << v17 << true << none << false;
    QTest::newRow("flag set with version") << true << QVariant(true) << v17 << none << true << v17 << false;
    QTest::newRow("not available but latest 0.17.0 newer")
        << true << QVariant(false) << v17 << none << true << v17 << false;
    // The text is kept as the latest version but cannot be compared, so the false flag stands. The
    // repository's 0.17.0 is not used, since the description already names a version.
    QTest::newRow("not available, latest 0.17.0rc1 has no strict form")
        << true << QVariant(false) << QVariant(QStringLiteral("0.17.0rc1")) << v17 << false
        << QVariant(QStringLiteral("0.17.0rc1")) << false;
    QTest::newRow("no flag, latest older") << true << none << QVariant(QStringLiteral("0.16.1")) << v17
                                           << false << QVariant(QStringLiteral("0.16.1")) << false;
    // A false flag without a version settles nothing, so the repository decides. The two-part 0.17
    // compares as newer than 0.16.2 and is returned as written.
    QTest::newRow("flag false and no version asks the repository")
        << true << QVariant(false) << none << QVariant(QStringLiteral("0.17")) << true
        << QVariant(QStringLiteral("0.17")) << true;
    QTest::newRow("repository version with rc suffix is not newer")
        << false << none << none << QVariant(QStringLiteral("0.17.0rc1")) << false
        << QVariant(QStringLiteral("0.17.0rc1")) << true;
}

void UpdateDecisionTest::decision() {
    QFETCH(bool, described);
    QFETCH(QVariant, flag);
    QFETCH(QVariant, latest);
    QFETCH(QVariant, detected);
    QFETCH(bool, available);
    QFETCH(QVariant, decided_latest);
    QFETCH(bool, detect_asked);
    std::optional<UpdateDescription> description;
    if (described) {
        description = UpdateDescription{flag.isValid() ? std::optional<bool>(flag.toBool()) : std::nullopt,
                                        optional_text(latest)};
    }
    // Set inside the callback, so it shows whether decide_update needed the repository and not
    // merely what it would have found.
    bool asked = false;
    const UpdateDecision decision = decide_update(description, CURRENT, [&] {
        asked = true;
        return optional_text(detected);
    });
    QCOMPARE(decision.available, available);
    QCOMPARE(decision.latest_version, optional_text(decided_latest));
    QCOMPARE(asked, detect_asked);
}

// The first argument selects the "Early" wording. The expected text pins the spelling True, False
// and None, which differs from what C++ would print, and a missing version must still fill its
// place.
void UpdateDecisionTest::logLines() {
    UpdateDecision decision{true, QStringLiteral("0.17.0")};
    QCOMPARE(update_decision_log_line(false, CURRENT, decision, QStringLiteral("http://repo")),
             QStringLiteral("Update check: current=0.16.2, latest=0.17.0, available=True, base=http://repo"));
    decision = UpdateDecision{false, std::nullopt};
    QCOMPARE(
        update_decision_log_line(true, CURRENT, decision, QStringLiteral("http://repo")),
        QStringLiteral("Early update check: current=0.16.2, latest=None, available=False, base=http://repo"));
}

void UpdateDecisionTest::latestFromTrustedTargets_data() {
    QTest::addColumn<QString>("archive_name");
    QTest::addColumn<QVariant>("latest");
    // With an empty archive name every archive counts, so 0.20.0 of the other program wins. With
    // "taldor" the same entries give 0.10.0.
    QTest::newRow("any archive when the running archive is unknown")
        << "" << QVariant(QStringLiteral("0.20.0"));
    QTest::newRow("only archives of the running program") << "taldor" << QVariant(QStringLiteral("0.10.0"));
}

void UpdateDecisionTest::latestFromTrustedTargets() {
    QFETCH(QString, archive_name);
    QFETCH(QVariant, latest);
    FakeUpdateScript script;
    script.archive_name = archive_name;
    // The last value tells an archive from a patch. For taldor, 0.11.0 is only a patch and is
    // passed over, and 0.10.0 beats 0.9.0 because the parts are compared as numbers; as text,
    // 0.9.0 would win.
    script.entries = {{QStringLiteral("taldor"), QStringLiteral("0.9.0"), true},
                      {QStringLiteral("taldor"), QStringLiteral("0.10.0"), true},
                      {QStringLiteral("taldor"), QStringLiteral("0.11.0"), false}, // a patch
                      {QStringLiteral("other"), QStringLiteral("0.20.0"), true}};
    const FakeUpdateClient client(script);
    int fetches = 0;
    const auto fetch = [&](const QString&) -> QByteArray {
        ++fetches;
        return {};
    };
    QCOMPARE(detect_latest_version_from_targets(client, QStringLiteral("http://repo"), fetch),
             optional_text(latest));
    // The trusted entries gave an answer, so targets.json must not be requested.
    QCOMPARE(fetches, 0);
}

void UpdateDecisionTest::latestFromUnverifiedTargetsJson_data() {
    QTest::addColumn<bool>("entries_throw");
    QTest::addColumn<QByteArray>("reply"); // empty: the GET fails
    QTest::addColumn<QVariant>("latest");
    // The line break inside the raw string falls between two members, where JSON allows white
    // space. readme.txt has no version and must not disturb the search.
    const QByteArray targets =
        R"({"signed": {"targets": {"taldor-0.9.0.tar.gz": {}, "taldor-0.10.0.tar.gz": {},
        "taldor-0.10.0.patch": {}, "readme.txt": {}}}, "signatures": []})";
    QTest::newRow("numbers, not text") << false << targets << QVariant(QStringLiteral("0.10.0"));
    // An exception from the client's entries must not leave the detection; it goes on to the
    // fetched file as if there were no entries.
    QTest::newRow("trusted entries failing count as none")
        << true << targets << QVariant(QStringLiteral("0.10.0"));
    // This and the next three rows expect no version rather than an exception, whether the request
    // fails, the reply is not JSON, or it holds no usable names.
    QTest::newRow("failed GET") << false << QByteArray() << QVariant();
    QTest::newRow("not JSON") << false << QByteArray("<html>") << QVariant();
    QTest::newRow("no signed.targets") << false << QByteArray(R"({"signed": {}})") << QVariant();
    QTest::newRow("no versioned names")
        << false << QByteArray(R"({"signed": {"targets": {"a.txt": {}}}})") << QVariant();
}

void UpdateDecisionTest::latestFromUnverifiedTargetsJson() {
    QFETCH(bool, entries_throw);
    QFETCH(QByteArray, reply);
    QFETCH(QVariant, latest);
    FakeUpdateScript script;
    script.entries_throw = entries_throw;
    script.archive_name = QStringLiteral("taldor");
    // The entry is a patch, so there is no trusted archive and the fetch has to happen. Its high
    // version 0.99.0 would show in the result if patches were counted.
    script.entries = {{QStringLiteral("taldor"), QStringLiteral("0.99.0"), false}}; // no archive
    const FakeUpdateClient client(script);
    QStringList urls;
    const auto fetch = [&](const QString& url) -> QByteArray {
        urls.append(url);
        if (reply.isEmpty()) {
            throw std::runtime_error("connection refused");
        }
        return reply;
    };
    QCOMPARE(detect_latest_version_from_targets(client, QStringLiteral("http://repo/base/"), fetch),
             optional_text(latest));
    // Exactly one request is allowed, and the slash at the end of the base must not be doubled.
    QCOMPARE(urls, QStringList{QStringLiteral("http://repo/base/metadata/targets.json")});
}

TALDOR_REGISTER_TEST(UpdateDecisionTest);
#include "update_decision_test.moc"
