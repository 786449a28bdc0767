// The root metadata the program is built with: the root document the update repository starts
// from, one ed25519 key for the four roles, signed by that key, and not expired.
#include "support/test_registry.h"
#include "update/embedded_root.h"
#include "update/tuf/metadata.h"
#include "update/tuf/signed_envelope.h"

#include <QRegularExpression>
#include <QtTest>

using namespace taldor;

namespace {

// `digits` counts hex characters, two to a byte. A value that is not a string becomes an empty
// text and fails on its length.
bool lower_hex(const nlohmann::json& value, int digits) {
    static const QRegularExpression HEX(QStringLiteral("^[0-9a-f]+$"));
    const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    return text.size() == digits && HEX.match(text).hasMatch();
}

} // namespace

class ShippedRootTest : public QObject {
    Q_OBJECT

private slots:
    void rootIsSelfSignedAndCurrent() {
        const QByteArray text = update::embedded_tuf_root_json();
        // A build without an embedded root has nothing to check, so it is skipped and not failed.
        if (text.isEmpty()) {
            QSKIP("built without TALDOR_UPDATE_ROOT_JSON");
        }
        // The envelope keeps the signatures apart from the signed part; both are needed, the
        // signed part for the root's fields and the envelope for the signature check at the end.
        const tuf::SignedEnvelope envelope = tuf::parse_envelope(text.toStdString(), "root.json");
        const tuf::Root root = tuf::parse_root(envelope.signed_json);
        QCOMPARE(root.type, std::string("root"));
        QCOMPARE(root.spec_version, std::string("1.0.31"));
        QCOMPARE(root.version, std::uint64_t(1));
        QVERIFY(!root.consistent_snapshot);
        // Compared with the real clock, so this starts to fail once the embedded root expires,
        // even when no code has changed.
        QVERIFY(!root.is_expired(std::chrono::system_clock::now()));
        // A failed QCOMPARE leaves the function, so begin() below is never dereferenced on an
        // empty map.
        QCOMPARE(root.keys.size(), std::size_t(1));
        const auto& [keyid, key] = *root.keys.begin();
        // 64 hex digits are 32 bytes, the size of a SHA-256 digest and also of an ed25519 public
        // key.
        QVERIFY(lower_hex(keyid, 64));
        QCOMPARE(key.keytype, std::string("ed25519"));
        QCOMPARE(key.scheme, std::string("ed25519"));
        QVERIFY(lower_hex(key.public_value, 64));
        for (const std::string& role :
             {tuf::ROOT_ROLE, tuf::TIMESTAMP_ROLE, tuf::SNAPSHOT_ROLE, tuf::TARGETS_ROLE}) {
            // Checked first because at() throws when the role is missing.
            QVERIFY2(root.roles.count(role) == 1, role.c_str());
            // Comparing the whole list also refuses a second key beside the expected one.
            QCOMPARE(root.roles.at(role).keyids, std::vector<std::string>{keyid});
            QCOMPARE(root.roles.at(role).threshold, std::uint64_t(1));
        }
        // Guards front() below. An ed25519 signature is 64 bytes, hence 128 digits.
        QCOMPARE(envelope.signatures.size(), std::size_t(1));
        QVERIFY(lower_hex(envelope.signatures.front().sig, 128));
        // The root's own keys and root role judge its signature; one valid signer meets the
        // threshold of 1.
        QCOMPARE(tuf::count_valid_signers(envelope, root.keys, root.roles.at(tuf::ROOT_ROLE)),
                 std::size_t(1));
    }
};

TALDOR_REGISTER_TEST(ShippedRootTest);
#include "shipped_root_test.moc"
