#include "xml_part.h"

#include "exchange/sheet_table.h"
#include "exchange/xml_scanner.h"
#include "exchange/zip_archive.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace taldor {

namespace {

constexpr std::size_t WINDOW_BYTES = std::size_t{1} << 20;
// The longest piece of markup (a tag, comment, processing instruction or CDATA section) the
// scanner waits for; text never waits, it is handed over as it comes. A workbook's markup is
// far shorter; this keeps a hostile part from growing the window without end.
constexpr std::size_t MAX_MARKUP_BYTES = std::size_t{16} << 20;

// Hands the complete tokens of the scanner's data to the handler, keeping `depth`, the number
// of open elements; false when it needs more.
bool dispatch(XmlScanner& scanner, XmlHandler& handler, long& depth) {
    XmlScanner::Token token;
    for (;;) {
        switch (scanner.next(token)) {
        case XmlScanner::Kind::StartTag:
            handler.start_tag(token.name, token.attributes, token.self_closing);
            if (token.self_closing) {
                handler.end_tag(token.name);
            } else {
                ++depth;
            }
            break;
        case XmlScanner::Kind::EndTag:
            if (--depth < 0) {
                throw WorkbookError("malformed XML: an end tag without its start");
            }
            handler.end_tag(token.name);
            break;
        case XmlScanner::Kind::Text:
            handler.text(token.text, token.cdata);
            break;
        case XmlScanner::Kind::NeedMore:
            return false;
        case XmlScanner::Kind::End:
            if (depth != 0) {
                throw WorkbookError("malformed XML: the document ends before its elements are closed");
            }
            return true;
        }
    }
}

} // namespace

void scan_xml_part(ZipPart& part, XmlHandler& handler) {
    std::string buffer;
    std::size_t filled = 0;
    bool final = false;
    XmlScanner scanner;
    long depth = 0;
    while (!final) {
        // read at least a window, and as much again as is held, so a long token costs linear time,
        // but never more than a window beyond the longest markup
        const std::size_t wanted =
            std::min(std::max(WINDOW_BYTES, filled), MAX_MARKUP_BYTES + WINDOW_BYTES - filled);
        if (buffer.size() < filled + wanted) {
            buffer.resize(filled + wanted);
        }
        std::size_t got = 0;
        while (got < wanted) {
            const std::size_t step = part.read(buffer.data() + filled + got, wanted - got);
            if (step == 0) {
                final = true;
                break;
            }
            got += step;
        }
        filled += got;
        scanner.reset(std::string_view(buffer.data(), filled), final);
        dispatch(scanner, handler, depth);
        const std::size_t used = scanner.consumed();
        std::memmove(buffer.data(), buffer.data() + used, filled - used);
        filled -= used;
        if (filled > MAX_MARKUP_BYTES) {
            throw WorkbookError("malformed XML: a tag, comment or CDATA section longer than " +
                                std::to_string(MAX_MARKUP_BYTES >> 20) + " MiB");
        }
    }
}

void scan_xml_bytes(std::string_view bytes, XmlHandler& handler) {
    XmlScanner scanner;
    scanner.reset(bytes, true);
    long depth = 0;
    dispatch(scanner, handler, depth);
}

} // namespace taldor
