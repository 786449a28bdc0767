/*
 * Cuts XML into tags and texts without copying it. The caller passes a stretch of data to reset()
 * and calls next() until it returns NeedMore or End; token views point into that data and hold
 * only while its buffer is unchanged. When a token is cut off, m_pos stays at its start, and the
 * caller must put the unconsumed bytes at the front of the next stretch. Tokens keep references
 * undecoded: append_xml_text resolves them in text, while xml_attribute returns a value as
 * written.
 */
#include "xml_scanner.h"

#include "exchange/sheet_table.h"

#include <cstring>

namespace taldor {

namespace {

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Drops a namespace prefix, so "x:row" and "row" are the same to the handlers. The prefix is not
// looked up.
std::string_view local_name(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

[[noreturn]] void fail(const char* what) {
    throw WorkbookError(std::string("malformed XML: ") + what);
}

// Writes one to four bytes, the first giving the length and each later one carrying six bits:
// 0x20AC becomes E2 82 AC. The caller has already ruled out surrogates and codes above 0x10FFFF.
void append_utf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void append_character_reference(std::string& out, std::string_view body) {
    // body is what stands between "&#" and ";"
    int base = 10;
    if (!body.empty() && (body.front() == 'x' || body.front() == 'X')) {
        base = 16;
        body.remove_prefix(1);
    }
    // With at most eight digits the largest value is 0xFFFFFFFF, which fits an unsigned long of 32
    // bits, so the sum cannot overflow before the range check below. Leading zeros count towards
    // the eight.
    if (body.empty() || body.size() > 8) {
        fail("bad character reference");
    }
    unsigned long code = 0;
    for (const char c : body) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            fail("bad character reference");
        }
        code = code * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    }
    // Zero, surrogates and codes beyond Unicode's last are no characters that XML text may hold.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        fail("bad character reference");
    }
    append_utf8(out, code);
}

// The five predefined names and numeric references are all that can occur: other entities need a
// document type declaration, which scan_markup refuses.
void append_reference(std::string& out, std::string_view body) {
    if (body == "lt") {
        out += '<';
    } else if (body == "gt") {
        out += '>';
    } else if (body == "amp") {
        out += '&';
    } else if (body == "quot") {
        out += '"';
    } else if (body == "apos") {
        out += '\'';
    } else if (!body.empty() && body.front() == '#') {
        append_character_reference(out, body.substr(1));
    } else {
        fail("undefined entity");
    }
}

// The longest reference append_xml_text accepts, "&" to ";".
constexpr std::size_t MAX_REFERENCE_BYTES = 12;

// How much of text that continues after `text` can be handed over now: all but a reference
// that may still be incomplete and a carriage return whose line feed may follow.
std::size_t complete_text_length(std::string_view text) {
    std::size_t length = text.size();
    const auto ampersand = text.rfind('&');
    // In "a &am" the reference may go on, so only the 2 bytes before it are handed over. Once more
    // than MAX_REFERENCE_BYTES follow without a semicolon it can't become valid; it is passed on,
    // and append_xml_text fails on it.
    if (ampersand != std::string_view::npos && text.find(';', ampersand) == std::string_view::npos &&
        length - ampersand <= MAX_REFERENCE_BYTES) {
        length = ampersand;
    }
    // A carriage return split from its line feed would become two line breaks. This test comes
    // after the one above because cutting off a reference can leave a carriage return at the end.
    if (length > 0 && text[length - 1] == '\r') {
        --length;
    }
    return length;
}

} // namespace

// Starts again at the front of `data`, which must begin with the bytes left unconsumed last time.
// `final` says that nothing follows, which turns cut-off markup into an error.
void XmlScanner::reset(std::string_view data, bool final) {
    m_data = data;
    m_pos = 0;
    m_final = final;
}

// Called before m_pos has moved, so the same markup is scanned again from its '<' once more data
// is there.
XmlScanner::Kind XmlScanner::incomplete() {
    if (m_final) {
        fail("the document ends inside markup");
    }
    return Kind::NeedMore;
}

XmlScanner::Kind XmlScanner::next(Token& token) {
    for (;;) {
        if (m_pos >= m_data.size()) {
            return m_final ? Kind::End : Kind::NeedMore;
        }
        if (m_data[m_pos] != '<') {
            const char* start = m_data.data() + m_pos;
            const auto* open = static_cast<const char*>(std::memchr(start, '<', m_data.size() - m_pos));
            std::size_t length = 0;
            if (open != nullptr) {
                length = static_cast<std::size_t>(open - start);
            } else if (m_final) {
                length = m_data.size() - m_pos;
            } else {
                // Text runs on past the data: hand over what is complete, so a long text never
                // has to be held whole.
                length = complete_text_length(m_data.substr(m_pos));
                // Nothing but the start of a reference or a lone carriage return is left, and an
                // empty token would bring the caller no further.
                if (length == 0) {
                    return Kind::NeedMore;
                }
            }
            token.kind = Kind::Text;
            token.text = m_data.substr(m_pos, length);
            token.cdata = false;
            m_pos += length;
            return Kind::Text;
        }
        const Kind kind = scan_markup(token);
        // From scan_markup, End means that something was skipped, not that the document is over,
        // so the loop goes on.
        if (kind != Kind::End) {
            return kind;
        }
        // a comment or processing instruction was skipped
    }
}

// Markup at m_pos ('<'). Returns End after skipping a comment or processing instruction.
XmlScanner::Kind XmlScanner::scan_markup(Token& token) {
    const std::string_view rest = m_data.substr(m_pos);
    if (rest.size() < 2) {
        return incomplete();
    }
    if (rest[1] == '/') {
        const auto close = rest.find('>', 2);
        if (close == std::string_view::npos) {
            return incomplete();
        }
        std::string_view name = rest.substr(2, close - 2);
        // XML allows space before the '>', so "</row >" has to give the name "row".
        while (!name.empty() && is_xml_space(name.back())) {
            name.remove_suffix(1);
        }
        token.kind = Kind::EndTag;
        token.name = local_name(name);
        m_pos += close + 1;
        return Kind::EndTag;
    }
    if (rest[1] == '?') {
        const auto close = rest.find("?>", 2);
        if (close == std::string_view::npos) {
            return incomplete();
        }
        m_pos += close + 2;
        return Kind::End;
    }
    if (rest[1] == '!') {
        constexpr std::string_view COMMENT = "<!--";
        constexpr std::string_view CDATA = "<![CDATA[";
        // CDATA and DOCTYPE openings are both nine bytes long. Waiting for that many keeps an
        // opening split between two stretches, such as "<![CD", from being reported as an unknown
        // declaration.
        if (rest.size() < CDATA.size() && !m_final) {
            return Kind::NeedMore;
        }
        if (rest.starts_with(COMMENT)) {
            // The search starts behind the opening, so the dashes of "<!-->" do not also serve as
            // its end.
            const auto close = rest.find("-->", COMMENT.size());
            if (close == std::string_view::npos) {
                return incomplete();
            }
            m_pos += close + 3;
            return Kind::End;
        }
        if (rest.starts_with(CDATA)) {
            const auto close = rest.find("]]>", CDATA.size());
            if (close == std::string_view::npos) {
                return incomplete();
            }
            token.kind = Kind::Text;
            token.text = rest.substr(CDATA.size(), close - CDATA.size());
            // Tells the handler to take the text as it stands: in CDATA "&lt;" is four plain
            // characters.
            token.cdata = true;
            m_pos += close + 3;
            return Kind::Text;
        }
        if (rest.starts_with("<!DOCTYPE")) {
            throw WorkbookError("XML with a document type declaration is not accepted");
        }
        fail("unknown declaration");
    }
    return scan_start_tag(token);
}

XmlScanner::Kind XmlScanner::scan_start_tag(Token& token) {
    const std::string_view rest = m_data.substr(m_pos);
    std::size_t i = 1;
    while (i < rest.size() && !is_xml_space(rest[i]) && rest[i] != '>' && rest[i] != '/') {
        ++i;
    }
    const std::string_view name = rest.substr(1, i - 1);
    const std::size_t attributes_start = i;
    // Holds the open quote character, or 0 outside a value. A '>' or the other kind of quote
    // inside a value is then passed over, as in a="x>y", and does not end the tag.
    char quote = 0;
    for (; i < rest.size(); ++i) {
        const char c = rest[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        } else if (c == '<') {
            fail("'<' inside a tag");
        }
    }
    if (i >= rest.size()) {
        return incomplete();
    }
    // Tested only once the tag is complete; "< c>" ends up here because the space ends the name at
    // once.
    if (name.empty()) {
        fail("a tag without a name");
    }
    // Only a slash right before the '>' counts; one that ends a quoted value is followed by its
    // quote. For "<v/>" the name ends at 2 and the '>' is at 3, so the slash at 2 is found and the
    // attributes are empty.
    const bool self_closing = rest[i - 1] == '/' && i - 1 >= attributes_start;
    token.kind = Kind::StartTag;
    token.name = local_name(name);
    token.attributes = rest.substr(attributes_start, i - attributes_start - (self_closing ? 1 : 0));
    token.self_closing = self_closing;
    m_pos += i + 1;
    return Kind::StartTag;
}

// Walks the name and value pairs in order and returns the first match, so pairs after it are not
// checked. The result is a view into `attributes`, with references in it undecoded.
std::optional<std::string_view> xml_attribute(std::string_view attributes, std::string_view name) {
    std::size_t i = 0;
    while (i < attributes.size()) {
        while (i < attributes.size() && is_xml_space(attributes[i])) {
            ++i;
        }
        const std::size_t name_start = i;
        while (i < attributes.size() && attributes[i] != '=' && !is_xml_space(attributes[i])) {
            ++i;
        }
        const std::string_view full_name = attributes.substr(name_start, i - name_start);
        while (i < attributes.size() && (is_xml_space(attributes[i]) || attributes[i] == '=')) {
            ++i;
        }
        // Reached after trailing space, or after a name with no value behind it.
        if (i >= attributes.size()) {
            return std::nullopt;
        }
        const char quote = attributes[i];
        if (quote != '"' && quote != '\'') {
            fail("an attribute value without quotes");
        }
        const auto close = attributes.find(quote, i + 1);
        if (close == std::string_view::npos) {
            fail("an unterminated attribute value");
        }
        const std::string_view value = attributes.substr(i + 1, close - i - 1);
        i = close + 1;
        // A declaration such as xmlns:r="..." has the local name "r" and would otherwise be taken
        // for the attribute r of a row or cell.
        if (local_name(full_name) == name && !full_name.starts_with("xmlns")) {
            return value;
        }
    }
    return std::nullopt;
}

// Adds to what `out` already holds, so a text can be built piece by piece. A piece must not end
// inside a reference or between a carriage return and its line feed.
void append_xml_text(std::string& out, std::string_view raw) {
    // Text with neither character needs no change and is added in one go.
    if (raw.find_first_of("&\r") == std::string_view::npos) {
        out += raw;
        return;
    }
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '&') {
            const auto semicolon = raw.find(';', i + 1);
            if (semicolon == std::string_view::npos || semicolon - i > MAX_REFERENCE_BYTES) {
                fail("a broken reference");
            }
            append_reference(out, raw.substr(i + 1, semicolon - i - 1));
            i = semicolon + 1;
        } else if (c == '\r') {
            out += '\n';
            // Both "\r\n" and a lone "\r" become one "\n", so "a&lt;b\r\n" is added as "a<b\n".
            i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
        } else {
            out += c;
            ++i;
        }
    }
}

} // namespace taldor
