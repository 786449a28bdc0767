/*
 * Feeds XmlScanner as a streaming reader would: give it a window of bytes, take tokens until it
 * wants more or ends, then go on from the first byte it did not consume. token_texts handles one
 * window and writes the tokens as strings, which the tests compare for whole and for divided
 * input. The scanner hands over text and attributes raw. The last two tables therefore check the
 * helpers that work on this raw form: append_xml_text for references and line ends, xml_attribute
 * for finding one value in a tag.
 */
#include "exchange/sheet_table.h"
#include "exchange/xml_scanner.h"
#include "support/test_registry.h"

#include <QTest>

using namespace taldor;

// The XML scanner under the workbook reader: tokens, references, refusals, and the same tokens
// whatever the place where the unpacked bytes are cut into windows.
class XmlScannerTest : public QObject {
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void sameTokensAtEveryCut();
    void textIsHandedOverAsItComes_data();
    void textIsHandedOverAsItComes();
    void text_data();
    void text();
    void attribute_data();
    void attribute();
};

namespace {

// Every token of `data` as text: "<name|attributes>", "<name|attributes/>", "</name>", "'text'".
QStringList token_texts(XmlScanner& scanner, std::string_view data, bool final, std::size_t& consumed) {
    // With final false, markup cut off at the end of data is only unfinished and ends the loop as
    // NeedMore; with final true no more bytes follow. The same scanner may be given window after
    // window.
    scanner.reset(data, final);
    QStringList texts;
    XmlScanner::Token token;
    for (;;) {
        const auto kind = scanner.next(token);
        // Both kinds stop the loop alike, so callers see from consumed, not from the returned
        // list, whether bytes were left over.
        if (kind == XmlScanner::Kind::NeedMore || kind == XmlScanner::Kind::End) {
            break;
        }
        // A view has no terminating zero, hence the explicit length. Copying into a QString at
        // once also keeps the texts independent of the token, which the next call overwrites.
        const auto q = [](std::string_view view) {
            return QString::fromUtf8(view.data(), qsizetype(view.size()));
        };
        if (kind == XmlScanner::Kind::StartTag) {
            texts << "<" + q(token.name) + "|" + q(token.attributes) + (token.self_closing ? "/>" : ">");
        } else if (kind == XmlScanner::Kind::EndTag) {
            texts << "</" + q(token.name) + ">";
        } else {
            // CDATA is set in square brackets because its content is literal: an &amp; in it must
            // not be resolved, while in ordinary text it must.
            texts << (token.cdata ? "[" : "'") + q(token.text) + (token.cdata ? "]" : "'");
        }
    }
    // Read after the loop, when it covers the tokens taken so far. The next window has to start at
    // this offset.
    consumed = scanner.consumed();
    return texts;
}

QStringList all_tokens(const std::string& data) {
    XmlScanner scanner;
    std::size_t consumed = 0;
    return token_texts(scanner, data, true, consumed);
}

// Puts the awkward places side by side: a '>' inside a comment and inside a quoted value, neither
// of which may end the markup, a blank before the '>' of an end tag, an empty element, and CDATA
// directly followed by text.
const std::string SAMPLE = R"(<?xml version="1.0"?><!-- a > comment --><x:row r="1" a='>'>)"
                           R"(<c r="A1" t="s"><v>1&amp;2</v></c><c/><![CDATA[<raw>]]>tail</x:row >)";

} // namespace

void XmlScannerTest::tokens_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("tokens");
    // The declaration and the comment give no token. Attributes keep their leading blank and their
    // quotes, and the reference in 1&amp;2 is still unresolved.
    QTest::newRow("sample") << QString::fromStdString(SAMPLE)
                            << QStringList{"<row| r=\"1\" a='>'>",
                                           "<c| r=\"A1\" t=\"s\">",
                                           "<v|>",
                                           "'1&amp;2'",
                                           "</v>",
                                           "</c>",
                                           "<c|/>",
                                           "[<raw>]",
                                           "'tail'",
                                           "</row>"};
    // The element name is cut after its last colon, so a:b:c becomes c. The attributes are raw
    // text, and x:y keeps its prefix.
    QTest::newRow("prefixes removed") << "<a:b:c x:y='1'/>" << QStringList{"<c| x:y='1'/>"};
    QTest::newRow("only text") << "plain" << QStringList{"'plain'"};
}

void XmlScannerTest::tokens() {
    QFETCH(QString, xml);
    QFETCH(QStringList, tokens);
    QCOMPARE(all_tokens(xml.toStdString()), tokens);
}

namespace {

// Text may come in pieces (a cut ends the piece); the handlers join them.
QStringList joined_texts(const QStringList& tokens) {
    QStringList joined;
    for (const QString& token : tokens) {
        // The first character tells the kind: an apostrophe for text, '[' for CDATA, '<' for tags.
        // Only text next to text is joined, so "[<raw>]" and "'tail'" stay two tokens.
        if (!joined.isEmpty() && token.startsWith('\'') && joined.back().startsWith('\'')) {
            // Drops the closing apostrophe of the first piece and the opening one of the second:
            // "'ta'" and "'il'" become "'tail'".
            joined.back() = joined.back().chopped(1) + token.mid(1);
        } else {
            joined << token;
        }
    }
    return joined;
}

} // namespace

void XmlScannerTest::sameTokensAtEveryCut() {
    const QStringList whole = all_tokens(SAMPLE);
    // Both ends are included: cut 0 makes the first window empty, and a cut at size() offers the
    // whole sample before the scanner knows that it is complete.
    for (std::size_t cut = 0; cut <= SAMPLE.size(); ++cut) {
        XmlScanner scanner;
        std::size_t consumed = 0;
        QStringList tokens = token_texts(scanner, std::string_view(SAMPLE).substr(0, cut), false, consumed);
        // The second window starts at consumed, not at cut, so a token that was cut is offered
        // again from its beginning. The argument uses the value left by the first call, before
        // this call writes a new one.
        tokens << token_texts(scanner, std::string_view(SAMPLE).substr(consumed), true, consumed);
        tokens = joined_texts(tokens);
        // The message carries the cut, without which a failure could not be traced to one of the
        // many positions.
        QVERIFY2(tokens == whole, qPrintable(QString("cut at %1: %2").arg(cut).arg(tokens.join(' '))));
    }
}

void XmlScannerTest::textIsHandedOverAsItComes_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<int>("consumed");
    QTest::newRow("text running on") << "<t>abc" << QStringList{"<t|>", "'abc'"} << 6;
    // Three bytes for the tag and two for "ab" make 5. "&am" stays back, since append_xml_text
    // would refuse a reference without its semicolon.
    QTest::newRow("a reference that may be cut") << "<t>ab&am" << QStringList{"<t|>", "'ab'"} << 5;
    QTest::newRow("a complete reference") << "<t>a&amp;b" << QStringList{"<t|>", "'a&amp;b'"} << 10;
    // The \r may be the first half of \r\n. Handed over alone it would become one line end and the
    // \n after it a second.
    QTest::newRow("a line end that may be cut") << "<t>ab\r" << QStringList{"<t|>", "'ab'"} << 5;
    QTest::newRow("only the cut reference") << "&#x44" << QStringList{} << 0;
    QTest::newRow("an ampersand too far back to be a reference")
        << "x&0123456789ab" << QStringList{"'x&0123456789ab'"} << 14;
}

// Text that runs on past the scanner's data is handed over up to what may still change, so a
// long text never has to be held whole; the rest comes with the next data.
void XmlScannerTest::textIsHandedOverAsItComes() {
    QFETCH(QString, data);
    QFETCH(QStringList, tokens);
    QFETCH(int, consumed);
    // The scanner works on views, so the bytes need a name and must live as long as it does.
    const std::string bytes = data.toStdString();
    XmlScanner scanner;
    std::size_t used = 0;
    QCOMPARE(token_texts(scanner, bytes, false, used), tokens);
    QCOMPARE(used, std::size_t(consumed));
}

void XmlScannerTest::text_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << "Кеды"
                           << "Кеды" << false;
    QTest::newRow("predefined entities") << "&lt;&gt;&amp;&quot;&apos;"
                                         << "<>&\"'" << false;
    // 0x44B is 1099, so the first two references mean the same letter. The third lies beyond 16
    // bits and takes four bytes in UTF-8.
    QTest::newRow("character references") << "&#1099;&#x44B;&#X1F600;"
                                          << "ыы\U0001F600" << false;
    QTest::newRow("line ends") << "a\r\nb\rc"
                               << "a\nb\nc" << false;
    QTest::newRow("undefined entity") << "&lol;"
                                      << "" << true;
    QTest::newRow("unterminated reference") << "a &amp b"
                                            << "" << true;
    // This row and the next two are well-formed references to numbers that XML does not allow:
    // zero, half of a surrogate pair, and the first number after 0x10FFFF. They are refused, not
    // replaced by another character.
    QTest::newRow("reference to nothing") << "&#0;"
                                          << "" << true;
    QTest::newRow("surrogate") << "&#xD800;"
                               << "" << true;
    QTest::newRow("beyond Unicode") << "&#x110000;"
                                    << "" << true;
    QTest::newRow("not hexadecimal") << "&#xG1;"
                                     << "" << true;
}

void XmlScannerTest::text() {
    QFETCH(QString, raw);
    QFETCH(QString, text);
    QFETCH(bool, refused);
    std::string out;
    const std::string bytes = raw.toStdString();
    if (refused) {
        // Only the exception is checked; what out holds after a refusal is left open, so callers
        // should not use it.
        QVERIFY_THROWS_EXCEPTION(WorkbookError, append_xml_text(out, bytes));
        return;
    }
    append_xml_text(out, bytes);
    QCOMPARE(QString::fromStdString(out), text);
}

void XmlScannerTest::attribute_data() {
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("double quotes") << R"( r="A1" t="s")"
                                   << "t"
                                   << "s";
    QTest::newRow("single quotes, blanks") << " r = 'C5' "
                                           << "r"
                                           << "C5";
    QTest::newRow("prefixed") << R"( name="x" r:id="rId7")"
                              << "id"
                              << "rId7";
    // Prefixes are ignored in the search, so without an exception for xmlns this declaration would
    // answer to the name r.
    QTest::newRow("namespace declaration is no attribute") << R"( xmlns:r="urn:x" s="1")"
                                                           << "r"
                                                           << "<none>";
    QTest::newRow("longer name does not match") << R"( sheetId="2")"
                                                << "id"
                                                << "<none>";
    // Inside single quotes a double quote is plain content. Ending the value there would lose the
    // way to b.
    QTest::newRow("quote of the other kind inside") << R"( a='say "hi"' b="1")"
                                                    << "b"
                                                    << "1";
}

void XmlScannerTest::attribute() {
    QFETCH(QString, attributes);
    QFETCH(QString, name);
    QFETCH(QString, value);
    const std::string bytes = attributes.toStdString();
    const std::string key = name.toStdString();
    const auto found = xml_attribute(bytes, key);
    // A missing attribute gets a marker, which keeps it apart from one that is there but has an
    // empty value.
    QCOMPARE(found ? QString::fromStdString(std::string(*found)) : QString("<none>"), value);
}

TALDOR_REGISTER_TEST(XmlScannerTest);
#include "xml_scanner_test.moc"
