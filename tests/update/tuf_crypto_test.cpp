// ed25519 and the digests through OpenSSL, on published test vectors, and key IDs.
#include "support/test_registry.h"
#include "update/tuf/canonical_json.h"
#include "update/tuf/crypto.h"

#include <QtTest>

using namespace taldor::tuf;

// Keys, signatures and digests are passed as lower-case hex text, two digits to a byte, while
// messages are raw bytes.
class TufCryptoTest : public QObject {
    Q_OBJECT

private slots:
    // RFC 8032, section 7.1, tests 1 and 2.
    void signsAndVerifiesPublishedVectors_data() {
        QTest::addColumn<QString>("private_hex");
        QTest::addColumn<QString>("public_hex");
        QTest::addColumn<QString>("message_hex");
        QTest::addColumn<QString>("signature_hex");
        // Private and public keys are 32 bytes each, 64 digits, and a signature is 64 bytes, 128
        // digits.
        QTest::newRow("empty message") << "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"
                                       << "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"
                                       << ""
                                       << "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555f"
                                          "b8821590a33bacc61e39701cf9b46bd25bf5"
                                          "f0595bbe24655141438e7a100b";
        QTest::newRow("one byte") << "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb"
                                  << "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"
                                  << "72"
                                  << "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e"
                                     "43e15996e458f3613d0f11d8c387b2eae"
                                     "b4302aeeb00d291612bb0c00";
    }

    void signsAndVerifiesPublishedVectors() {
        QFETCH(QString, private_hex);
        QFETCH(QString, public_hex);
        QFETCH(QString, message_hex);
        QFETCH(QString, signature_hex);
        // value() throws on malformed hex, so a mistyped row fails instead of testing another
        // message.
        const std::string message = from_hex(message_hex.toStdString()).value();
        // ed25519 signatures are deterministic: the same key and message give the same bytes, so
        // the result can be compared with the published one.
        QCOMPARE(QString::fromStdString(ed25519_sign(private_hex.toStdString(), message)), signature_hex);
        QVERIFY(ed25519_verify(public_hex.toStdString(), signature_hex.toStdString(), message));
        QVERIFY(!ed25519_verify(public_hex.toStdString(), signature_hex.toStdString(), message + "x"));
        std::string flipped = signature_hex.toStdString();
        // Picks a digit that surely differs: 0 becomes 1, and anything else becomes 0. The text
        // stays valid hex of full length, so only the signature check itself can refuse it.
        flipped[10] = flipped[10] == '0' ? '1' : '0';
        QVERIFY(!ed25519_verify(public_hex.toStdString(), flipped, message));
        // 126 digits are 63 bytes, one short of a signature, and the 62 digits below are 31 bytes,
        // one short of a key. Both must give false and not an exception.
        QVERIFY(!ed25519_verify(public_hex.toStdString(), signature_hex.left(126).toStdString(), message));
        QVERIFY(!ed25519_verify(public_hex.left(62).toStdString(), signature_hex.toStdString(), message));
        // "zz" is not hex but keeps the length at 128, so a length check alone would not catch it.
        QVERIFY(
            !ed25519_verify(public_hex.toStdString(), "zz" + signature_hex.mid(2).toStdString(), message));
    }

    void generatedKeySignsAndHasItsKeyId() {
        // The key differs on each run, so the checks compare results with each other and not with
        // fixed text.
        const Ed25519KeyPair pair = generate_ed25519_key();
        QCOMPARE(pair.public_hex.size(), std::size_t(64));
        QVERIFY(ed25519_verify(pair.public_hex, ed25519_sign(pair.private_hex, "signed"), "signed"));
        const auto object = ed25519_public_key_object(pair.public_hex);
        // The exact text matters because the key ID is a digest of it: fields in sorted order, no
        // spaces, and only the public half.
        QCOMPARE(encode_canonical(object), "{\"keytype\":\"ed25519\",\"keyval\":{\"public\":\"" +
                                               pair.public_hex + "\"},\"scheme\":\"ed25519\"}");
        // The ID is the SHA-256 of the canonical form, so a change in that encoding would change
        // the ID of every key.
        QCOMPARE(key_id(object), sha256_hex(encode_canonical(object)));
    }

    void digestsKnownText() {
        QCOMPARE(sha256_hex("abc"),
                 std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        // digest_hex picks the algorithm by name and returns an optional; sha512 gives 128 digits.
        QCOMPARE(digest_hex("sha512", "abc").value(),
                 std::string(
                     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c2"
                     "3a3feebbd454d4423643ce80e2a9ac94fa54ca49f"));
        // A name it does not support gives an empty optional, which callers have to check before
        // using the value.
        QVERIFY(!digest_hex("md5", "abc").has_value());
    }
};

TALDOR_REGISTER_TEST(TufCryptoTest);
#include "tuf_crypto_test.moc"
