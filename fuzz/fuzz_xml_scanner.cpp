// The XML scanner of the workbook readers on arbitrary bytes: the whole text scanned at once
// must give the same tokens as the text handed over in small pieces the way a part is read
// from the archive, and attribute lookup and entity replacement must cope with every token.
#include "exchange/sheet_table.h"
#include "exchange/xml_part.h"
#include "exchange/xml_scanner.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using taldor::WorkbookError;
using taldor::XmlScanner;

// The token stream in a comparable form; neighbouring texts are joined, because where a text
// is cut depends on where a piece ends.
struct Tokens {
    std::vector<std::string> items;
    bool failed = false;

    void add(const XmlScanner::Token& token) {
        switch (token.kind) {
        case XmlScanner::Kind::StartTag:
            items.push_back("<" + std::string(token.name) + "|" + std::string(token.attributes) +
                            (token.self_closing ? "/" : ""));
            break;
        case XmlScanner::Kind::EndTag:
            items.push_back("</" + std::string(token.name));
            break;
        case XmlScanner::Kind::Text: {
            const std::string prefix = token.cdata ? "C:" : "T:";
            if (!items.empty() && items.back().starts_with(prefix)) {
                items.back() += token.text;
            } else {
                items.push_back(prefix + std::string(token.text));
            }
            break;
        }
        default:
            break;
        }
    }
};

Tokens scan_whole(std::string_view data) {
    Tokens tokens;
    try {
        XmlScanner scanner;
        scanner.reset(data, true);
        XmlScanner::Token token;
        while (scanner.next(token) != XmlScanner::Kind::End) {
            if (token.kind == XmlScanner::Kind::NeedMore) {
                std::abort(); // the scanner was told that nothing follows
            }
            tokens.add(token);
        }
    } catch (const WorkbookError&) {
        tokens.failed = true;
    }
    return tokens;
}

// Hands the data over `piece` bytes at a time, keeping what the scanner did not consume.
Tokens scan_in_pieces(std::string_view data, std::size_t piece) {
    Tokens tokens;
    try {
        std::string held;
        std::size_t given = 0;
        bool final = false;
        while (!final) {
            const std::size_t step = std::min(piece, data.size() - given);
            held.append(data.substr(given, step));
            given += step;
            final = given == data.size();
            XmlScanner scanner;
            scanner.reset(held, final);
            XmlScanner::Token token;
            for (XmlScanner::Kind kind = scanner.next(token);
                 kind != XmlScanner::Kind::End && kind != XmlScanner::Kind::NeedMore;
                 kind = scanner.next(token)) {
                tokens.add(token);
            }
            held.erase(0, scanner.consumed());
        }
    } catch (const WorkbookError&) {
        tokens.failed = true;
    }
    return tokens;
}

// Looks at every token as the sheet readers do.
class ReadingHandler : public taldor::XmlHandler {
public:
    void start_tag(std::string_view, std::string_view attributes, bool) override {
        for (const char* name : {"r", "t", "s", "Id", "Target", "name"}) {
            if (const auto value = taldor::xml_attribute(attributes, name)) {
                m_text.clear();
                taldor::append_xml_text(m_text, *value);
            }
        }
    }
    void end_tag(std::string_view) override {}
    void text(std::string_view raw, bool cdata) override {
        m_text.clear();
        if (cdata) {
            m_text.append(raw);
        } else {
            taldor::append_xml_text(m_text, raw);
        }
    }

private:
    std::string m_text;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Tokens whole = scan_whole(text);
    const Tokens pieces = scan_in_pieces(text, piece);
    if (!whole.failed && !pieces.failed && whole.items != pieces.items) {
        std::abort();
    }
    if (whole.failed != pieces.failed) {
        std::abort();
    }
    try {
        ReadingHandler handler;
        taldor::scan_xml_bytes(text, handler);
    } catch (const WorkbookError&) {
    }
    return 0;
}
