#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace taldor {

// A small pull scanner for the XML parts of a workbook, working on the bytes in memory. It knows
// start and end tags, text, CDATA sections, comments and processing instructions; a document
// type declaration is refused outright (no entity can be defined, so none can expand). It does
// not check that tags nest: the readers only look at the elements they know. Errors are thrown
// as WorkbookError.
class XmlScanner {
public:
    enum class Kind { StartTag, EndTag, Text, NeedMore, End };

    struct Token {
        Kind kind = Kind::End;
        std::string_view name;       // tags: the local name (prefix removed)
        std::string_view attributes; // start tags: the raw text after the name
        bool self_closing = false;   // start tags written <name/>
        std::string_view text;       // text: raw, entities not yet replaced
        bool cdata = false;          // text from a CDATA section: taken literally
    };

    // Scans `data`; `final` says that no more bytes follow it.
    void reset(std::string_view data, bool final);
    // The next token. NeedMore: the rest of the data is an incomplete token; give the scanner
    // the unconsumed bytes (from consumed()) with more after them.
    Kind next(Token& token);
    std::size_t consumed() const { return m_pos; }

private:
    Kind scan_markup(Token& token);
    Kind scan_start_tag(Token& token);
    Kind incomplete();

    std::string_view m_data;
    std::size_t m_pos = 0;
    bool m_final = true;
};

// The raw value of the attribute whose local name is `name` (any prefix but xmlns), if any.
std::optional<std::string_view> xml_attribute(std::string_view attributes, std::string_view name);

// Appends `raw` with its entity and character references replaced and its line ends made line
// feeds, as an XML reader delivers text; WorkbookError on an unknown or broken reference.
void append_xml_text(std::string& out, std::string_view raw);

} // namespace taldor
