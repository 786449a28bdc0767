/*
 * Checks how IniDocument reads, edits and writes INI text. Bytes enter through parse(), are looked
 * up or changed by section and key, and leave through to_bytes(); several tests parse that output
 * again and expect an equal document. Text that cannot be taken whole must raise IniParseError
 * with the number of the line at fault. The tests share no state, and the data-driven ones take
 * their cases from the function of the same name ending in _data.
 */
#include "app/ini_document.h"
#include "support/test_registry.h"

#include <QTest>

using namespace taldor;

namespace {

// Input texts are written with fixed line ends, but expected output has to use those of the
// platform, so they are added here. An empty part becomes an empty line.
QByteArray lines(const QByteArrayList& parts) {
    QByteArray out;
    for (const QByteArray& part : parts) {
        out += part + platform_line_end();
    }
    return out;
}

} // namespace

class IniDocumentTest : public QObject {
    Q_OBJECT

private slots:
    void readsSectionsAndKeysInFileOrder();
    void writesKeyValueLinesAndAnEmptyLinePerSection();
    void setValueAppendsAndReplacesInPlace();
    void valuesStayOnOneLine();
    void sectionHeaderMayCarryAComment_data();
    void sectionHeaderMayCarryAComment();
    void refusesTextItCannotTakeWhole_data();
    void writtenTextReadsBack_data();
    void writtenTextReadsBack();
    void refusesTextItCannotTakeWhole();
};

void IniDocumentTest::readsSectionsAndKeysInFileOrder() {
    // One text mixes a leading byte-order mark, both kinds of line end, both comment signs and
    // both delimiters. Only the first delimiter on a line splits it, so the value of "first" keeps
    // its later colons and its equals sign.
    const QByteArray text = "\xEF\xBB\xBF# a comment\r\n"
                            "[zeta]\r\n"
                            "  Second_Key =  spaced value  \r\n"
                            "; another comment\n"
                            "first: http://host:8080/x = y\n"
                            "empty =\n"
                            "\n"
                            "[Alpha]\n"
                            "k = v # not a comment\n";
    const IniDocument document = IniDocument::parse(text);
    QCOMPARE(document.section_names(), (QStringList{QStringLiteral("zeta"), QStringLiteral("Alpha")}));
    // Keys come back in lower case and in file order, and the lookup ignores case, so SECOND_KEY
    // finds "second_key".
    QCOMPARE(document.keys(QStringLiteral("zeta")),
             (QStringList{QStringLiteral("second_key"), QStringLiteral("first"), QStringLiteral("empty")}));
    QCOMPARE(document.value(QStringLiteral("zeta"), QStringLiteral("SECOND_KEY")),
             QStringLiteral("spaced value"));
    QCOMPARE(document.value(QStringLiteral("zeta"), QStringLiteral("first")),
             QStringLiteral("http://host:8080/x = y"));
    // A key with nothing after the delimiter has an empty value, while a key that is absent has no
    // value at all; callers can tell the two apart.
    QCOMPARE(document.value(QStringLiteral("zeta"), QStringLiteral("empty")), QString());
    QCOMPARE(document.value(QStringLiteral("Alpha"), QStringLiteral("k")),
             QStringLiteral("v # not a comment"));
    QVERIFY(!document.has_section(QStringLiteral("alpha"))); // section names match exactly
    QVERIFY(!document.value(QStringLiteral("zeta"), QStringLiteral("missing")).has_value());
}

void IniDocumentTest::writesKeyValueLinesAndAnEmptyLinePerSection() {
    const IniDocument document = IniDocument::parse("[b]\nX=1\nempty=\n[a]\n");
    // Writing settles the form: "X=1" becomes "x = 1", an empty value keeps the blank after the
    // equals sign, and a section without keys still gets its header and empty line.
    QCOMPARE(document.to_bytes(), lines({"[b]", "x = 1", "empty = ", "", "[a]", ""}));
    QCOMPARE(IniDocument::parse(document.to_bytes()), document);
}

void IniDocumentTest::setValueAppendsAndReplacesInPlace() {
    IniDocument document = IniDocument::parse("[one]\na = 1\nb = 2\n[two]\nc = 3\n");
    // "A" matches the existing key "a", which keeps its place ahead of "b".
    document.set_value(QStringLiteral("one"), QStringLiteral("A"), QStringLiteral("changed"));
    document.set_value(QStringLiteral("one"), QStringLiteral("new"), QStringLiteral("x"));
    // Setting a value in an unknown section creates that section at the end.
    document.set_value(QStringLiteral("three"), QStringLiteral("d"), QString());
    // Adding a section that already exists changes nothing: [two] keeps its place and its key.
    document.add_section(QStringLiteral("two"));
    QCOMPARE(document.to_bytes(), lines({"[one]", "a = changed", "b = 2", "new = x", "", "[two]", "c = 3", "",
                                         "[three]", "d = ", ""}));
}

void IniDocumentTest::valuesStayOnOneLine() {
    IniDocument document;
    // Each line break turns into one blank, and "\r\n" counts as a single break. Written out raw,
    // "two" would become a line without a delimiter, which the parser refuses.
    document.set_value(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("one\r\ntwo\nthree\rfour"));
    const IniDocument reread = IniDocument::parse(document.to_bytes());
    QCOMPARE(reread.value(QStringLiteral("s"), QStringLiteral("k")), QStringLiteral("one two three four"));
}

void IniDocumentTest::sectionHeaderMayCarryAComment_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("name");
    QTest::newRow("semicolon") << QByteArray("[api] ; note") << QStringLiteral("api");
    QTest::newRow("hash, no blank") << QByteArray("[api]# note") << QStringLiteral("api");
    QTest::newRow("brackets in the comment") << QByteArray("[api] ; see [defaults]") << QStringLiteral("api");
    // A comment sign between the brackets is part of the name; only what follows the closing
    // bracket can be a comment.
    QTest::newRow("comment sign in the name") << QByteArray("[a;b] # x") << QStringLiteral("a;b");
}

void IniDocumentTest::sectionHeaderMayCarryAComment() {
    QFETCH(QByteArray, header);
    QFETCH(QString, name);
    // The key after the header proves that the section was really opened under the expected name,
    // and [first] that the header did not disturb the section before it.
    const IniDocument document = IniDocument::parse("[first]\nk = 1\n" + header + "\nkolvex_api = x\n");
    QCOMPARE(document.section_names(), (QStringList{QStringLiteral("first"), name}));
    QCOMPARE(document.value(name, QStringLiteral("kolvex_api")), QStringLiteral("x"));
}

void IniDocumentTest::refusesTextItCannotTakeWhole_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::newRow("not UTF-8") << QByteArray("[api]\nkolvex_api = caf\xE9\n") << 2;
    QTest::newRow("line without delimiter") << QByteArray("[api]\n\njust some words\n") << 3;
    QTest::newRow("key before any section") << QByteArray("key = value\n[api]\n") << 1;
    QTest::newRow("empty key") << QByteArray("[api]\n = value\n") << 2;
    QTest::newRow("byte-order mark as the key") << QByteArray("[api]\n \xEF\xBB\xBF = ;\n") << 2;
    QTest::newRow("unclosed header") << QByteArray("[api\nk = v\n") << 1;
    QTest::newRow("empty header") << QByteArray("[]\n") << 1;
    QTest::newRow("text after the header") << QByteArray("[api] note\n") << 1;
    QTest::newRow("empty header with a comment") << QByteArray("[] ; note\n") << 1;
    QTest::newRow("section twice") << QByteArray("[a]\nk = 1\n[b]\n[a]\n") << 4;
    QTest::newRow("key twice in other case") << QByteArray("[a]\nKey = 1\nkey = 2\n") << 3;
}

void IniDocumentTest::refusesTextItCannotTakeWhole() {
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    try {
        IniDocument::parse(text);
        // Reached only when parse() returns normally; the macro records the failure and leaves the
        // function.
        QFAIL("the text was accepted");
    } catch (const IniParseError& error) {
        QCOMPARE(error.line(), line);
        QVERIFY(!error.reason().isEmpty());
    }
}

void IniDocumentTest::writtenTextReadsBack_data() {
    QTest::addColumn<QByteArray>("text");
    // These rows put byte-order marks and carriage returns where trimming could act differently on
    // a second read, which would make the written text mean something else.
    QTest::newRow("byte-order mark after blanks") << QByteArray("[api]\n \xEF\xBB\xBFkey = 1\n");
    QTest::newRow("byte-order marks starting lines")
        << QByteArray("\xEF\xBB\xBF[api]\n\xEF\xBB\xBF \xEF\xBB\xBF\tKey: 1\n");
    QTest::newRow("byte-order marks inside names and values")
        << QByteArray("[\xEF\xBB\xBF a]\nk\xEF\xBB\xBF = \xEF\xBB\xBFv\xEF\xBB\xBF\n");
    QTest::newRow("carriage returns inside a line") << QByteArray("[a\rb]\nk = v\r\rw\r\r\n");
}

void IniDocumentTest::writtenTextReadsBack() {
    QFETCH(QByteArray, text);
    const IniDocument document = IniDocument::parse(text);
    // Documents are compared and not bytes, because writing may change spacing and case, as "Key:
    // 1" shows.
    QCOMPARE(IniDocument::parse(document.to_bytes()), document);
}

TALDOR_REGISTER_TEST(IniDocumentTest);
#include "ini_document_test.moc"
