// The canonical JSON signatures are made over: golden strings, and numbers it refuses.
#include "support/test_registry.h"
#include "update/tuf/canonical_json.h"
#include "update/tuf/errors.h"

#include <QtTest>

using taldor::tuf::encode_canonical;

class TufCanonicalJsonTest : public QObject {
    Q_OBJECT

private slots:
    void encodesGoldenString_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("canonical");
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
        QTest::newRow("only backslash and quote escaped")
            << QByteArray("[\"a\\\"b\", \"c\\\\d\", \"line\\nbreak\\ttab\", \"\\u00e9\\u20ac\", "
                          "\"\\/slash\", \"\\u0001\"]")
            << QByteArray("[\"a\\\"b\",\"c\\\\d\",\"line\nbreak\ttab\",\"\xC3\xA9\xE2\x82\xAC\",\"/"
                          "slash\",\"\x01\"]");
        QTest::newRow("escaped key") << QByteArray("{\"k\\\"ey\\n\": \"v\"}")
                                     << QByteArray("{\"k\\\"ey\n\":\"v\"}");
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
        QTest::newRow("decimal point") << QByteArray("{\"a\": 1.0}");
        QTest::newRow("exponent") << QByteArray("[1e3]");
        QTest::newRow("deep in a list") << QByteArray("{\"a\": [{\"b\": [0.5]}]}");
        QTest::newRow("beyond 64 bits") << QByteArray("[18446744073709551616]");
    }

    void refusesFloats() {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(taldor::tuf::RepositoryError,
                                 encode_canonical(nlohmann::json::parse(json.toStdString())));
    }
};

TALDOR_REGISTER_TEST(TufCanonicalJsonTest);
#include "tuf_canonical_json_test.moc"
