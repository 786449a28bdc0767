// The canonical JSON signatures are made over: golden strings, numbers it refuses, and nesting
// beyond the limit, refused by the canonical form and by the metadata reader before parsing.
#include "support/test_registry.h"
#include "update/tuf/canonical_json.h"
#include "update/tuf/errors.h"
#include "update/tuf/signed_envelope.h"

#include <QtTest>

using taldor::tuf::encode_canonical;

// Each slot ending in _data supplies the rows for the slot of the same name without that ending,
// which runs once for each row.
class TufCanonicalJsonTest : public QObject {
    Q_OBJECT

private slots:
    void encodesGoldenString_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("canonical");
        // Spaces between tokens go, and keys sort by byte: "A" (0x41) comes before "a" (0x61),
        // which comes before "b". List order stays, and empty lists and objects are kept.
        QTest::newRow("nested, keys sorted at every level")
            << QByteArray(
                   "{ \"b\": [1, {\"d\": true, \"c\": null}], \"a\": \"x\", \"A\": {\"z\": [], \"y\": {}} }")
            << QByteArray("{\"A\":{\"y\":{},\"z\":[]},\"a\":\"x\",\"b\":[1,{\"c\":null,\"d\":true}]}");
        // UTF-8 byte order: U+FF5E sorts before U+1F600, unlike UTF-16 code units.
        QTest::newRow("non-ASCII keys by their UTF-8 bytes")
            << QByteArray(
                   "{\"\xF0\x9F\x98\x80\": 1, \"\xEF\xBD\x9E\": 2, \"\xE2\x82\xAC\": 3, \"\xD0\xB6\": 4, "
                   "\"\xC3\xA9\": 5, \"z\": 6, \"Z\": 7}")
            << QByteArray(
                   "{\"Z\":7,\"z\":6,\"\xC3\xA9\":5,\"\xD0\xB6\":4,\"\xE2\x82\xAC\":3,\"\xEF\xBD\x9E\":2,"
                   "\"\xF0\x9F\x98\x80\":1}");
        // The parser resolves the escapes and the canonical form puts back only those for quote
        // and backslash. Newline, tab and byte 0x01 come out raw, so canonical text is not always
        // JSON that could be parsed again.
        QTest::newRow("only backslash and quote escaped")
            << QByteArray("[\"a\\\"b\", \"c\\\\d\", \"line\\nbreak\\ttab\", \"\\u00e9\\u20ac\", "
                          "\"\\/slash\", \"\\u0001\"]")
            << QByteArray("[\"a\\\"b\",\"c\\\\d\",\"line\nbreak\ttab\",\"\xC3\xA9\xE2\x82\xAC\",\"/"
                          "slash\",\"\x01\"]");
        // Keys follow the same escaping rule as values.
        QTest::newRow("escaped key") << QByteArray("{\"k\\\"ey\\n\": \"v\"}")
                                     << QByteArray("{\"k\\\"ey\n\":\"v\"}");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold; the last two are the largest
        // unsigned and smallest signed 64-bit integers. A detour through floating point would
        // change digits here.
        QTest::newRow("integers") << QByteArray("[0, -5, 9007199254740993, 18446744073709551615, "
                                                "-9223372036854775808]")
                                  << QByteArray(
                                         "[0,-5,9007199254740993,18446744073709551615,-9223372036854775808]");
        QTest::newRow("literals") << QByteArray("[true, false, null]") << QByteArray("[true,false,null]");
    }

    void encodesGoldenString() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, canonical);
        const auto value = nlohmann::json::parse(json.toStdString());
        QCOMPARE(QByteArray::fromStdString(encode_canonical(value)), canonical);
    }

    void refusesFloats_data() {
        QTest::addColumn<QByteArray>("json");
        // 1.0 is a whole number, but the parser stores it as a float; the type decides, not the
        // value.
        QTest::newRow("decimal point") << QByteArray("{\"a\": 1.0}");
        QTest::newRow("exponent") << QByteArray("[1e3]");
        QTest::newRow("deep in a list") << QByteArray("{\"a\": [{\"b\": [0.5]}]}");
        // This is 2^64, one more than an unsigned 64-bit integer holds, so the parser falls back
        // to a float.
        QTest::newRow("beyond 64 bits") << QByteArray("[18446744073709551616]");
    }

    void refusesFloats() {
        QFETCH(QByteArray, json);
        // A parse error would be an exception of another type and fail the test, so the refusal
        // has to come from the encoder.
        QVERIFY_THROWS_EXCEPTION(taldor::tuf::RepositoryError,
                                 encode_canonical(nlohmann::json::parse(json.toStdString())));
    }

    void refusesNestingBeyondTheLimit_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("objects");
        QTest::addColumn<bool>("refused");
        // The rows sit on both sides of the limit: 64 levels pass and 65 do not, for lists and
        // objects alike.
        QTest::newRow("64 lists") << 64 << false << false;
        QTest::newRow("64 objects") << 64 << true << false;
        QTest::newRow("65 lists") << 65 << false << true;
        QTest::newRow("65 objects") << 65 << true << true;
        QTest::newRow("10,000 lists") << 10000 << false << true;
    }

    void refusesNestingBeyondTheLimit() {
        QFETCH(int, depth);
        QFETCH(bool, objects);
        QFETCH(bool, refused);
        // Built from the inside out, moving each level into the next: no copy recurses.
        nlohmann::json value = 1;
        // Each round wraps the value once more around the innermost 1, so `depth` counts
        // containers only: depth 2 gives [[1]].
        for (int level = 0; level < depth; ++level) {
            nlohmann::json outer = objects ? nlohmann::json::object() : nlohmann::json::array();
            if (objects) {
                outer["k"] = std::move(value);
            } else {
                outer.push_back(std::move(value));
            }
            value = std::move(outer);
        }
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(taldor::tuf::RepositoryError, encode_canonical(value));
        } else {
            // A list adds 2 bytes and an object 6 ({"k":}), plus one for the innermost digit: 64
            // lists give 129 bytes, 64 objects 385.
            QCOMPARE(encode_canonical(value).size(), std::size_t(objects ? 6 * depth + 1 : 2 * depth + 1));
        }
    }

    // Metadata nested deeper than the limit is refused before the parser sees it, whatever the
    // depth: nothing recursive ever meets it.
    void metadataNestedTooDeepIsRefused_data() {
        QTest::addColumn<int>("depth");
        QTest::newRow("65 levels") << 65;
        QTest::newRow("100,000 levels") << 100000;
    }

    void metadataNestedTooDeepIsRefused() {
        QFETCH(int, depth);
        // The outer object is the first level, so `depth` - 1 lists follow: 64 of them for 65
        // levels. The brackets balance, so depth is the only reason to refuse the text.
        const std::string text =
            "{\"signatures\": [], \"signed\": " + std::string(std::size_t(depth - 1), '[') +
            std::string(std::size_t(depth - 1), ']') + "}";
        try {
            taldor::tuf::parse_envelope(text, "root.json");
            QFAIL("the metadata was accepted");
        } catch (const taldor::tuf::RepositoryError& error) {
            // The text before the first of the nested brackets is 29 bytes long, so that bracket,
            // level 2, is at offset 29 and level 65 is 63 further on, at 92. Both rows expect the
            // same offset because it names the first bracket past the limit, however many follow.
            // The closed "signatures" list does not count.
            QCOMPARE(
                QString::fromUtf8(error.what()),
                QStringLiteral("root.json is not accepted: JSON nested deeper than 64 levels (at byte %1)")
                    .arg(29 + 63));
        }
    }
};

TALDOR_REGISTER_TEST(TufCanonicalJsonTest);
#include "tuf_canonical_json_test.moc"
