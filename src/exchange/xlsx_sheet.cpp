/*
 * Turns the XML of a worksheet and of the shared string table into cell values. scan_xml_part
 * drives one handler per part, calling it for tags and text in document order; the handlers keep
 * flags for the elements they are inside and act when an element ends. One text may arrive in
 * several pieces, so CellText and StringCollector add them up. The shared strings must be read
 * first, since a cell holds only an index into them. A finished row goes to the builder at once,
 * so a handler holds one row at a time.
 */
#include "xlsx_sheet.h"

#include "common/numbers.h"
#include "common/text_limits.h"
#include "exchange/xml_part.h"
#include "exchange/xml_scanner.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace taldor {

namespace {

// Builds a cell's text from the pieces the scanner hands over, counting its length as it grows:
// past MAX_CELL_TEXT_LENGTH it stops holding the text, so a huge text is never built whole.
class CellText {
public:
    // Drops the too_long mark as well, so one object can serve one cell after another.
    void clear() {
        m_text.clear();
        m_units = 0;
        m_too_long = false;
    }
    void append(std::string_view raw, bool cdata) {
        if (m_too_long) {
            return;
        }
        // Only the bytes added by this piece are counted below, so a text that comes in many
        // pieces is not measured again from its start.
        const std::size_t old_size = m_text.size();
        if (cdata) {
            m_text += raw;
        } else {
            append_xml_text(m_text, raw);
        }
        m_units += utf16_length(std::string_view(m_text).substr(old_size));
        if (m_units > MAX_CELL_TEXT_LENGTH) {
            m_too_long = true;
            // Swapping with an empty string gives the memory back, which clear() need not do. From
            // here on the text looks empty, so callers have to ask too_long() before they trust
            // empty() or bytes().
            std::string().swap(m_text);
        }
    }
    bool too_long() const { return m_too_long; }
    bool empty() const { return m_text.empty(); }
    const std::string& bytes() const { return m_text; }
    QString text() const { return QString::fromUtf8(m_text.data(), static_cast<qsizetype>(m_text.size())); }

private:
    std::string m_text;
    std::size_t m_units = 0;
    bool m_too_long = false;
};

// Collects the text of <t> elements inside the element that starts collecting (<si> or <is>),
// leaving out phonetic runs (<rPh>).
class StringCollector {
public:
    void begin() {
        m_text.clear();
        m_in_text = false;
        m_phonetic_depth = 0;
    }
    void start_tag(std::string_view name, bool self_closing) {
        if (name == "rPh") {
            // A self-closing <rPh/> is not counted, as it has no content to leave out. The end_tag
            // that still follows it finds a depth of 0 outside a phonetic run and changes nothing.
            m_phonetic_depth += self_closing ? 0 : 1;
        } else if (name == "t" && m_phonetic_depth == 0) {
            m_in_text = !self_closing;
        }
    }
    void end_tag(std::string_view name) {
        if (name == "rPh" && m_phonetic_depth > 0) {
            --m_phonetic_depth;
        } else if (name == "t") {
            m_in_text = false;
        }
    }
    void text(std::string_view raw, bool cdata) {
        if (m_in_text) {
            m_text.append(raw, cdata);
        }
    }
    bool too_long() const { return m_text.too_long(); }
    QString result() const { return m_text.text(); }

private:
    CellText m_text;
    bool m_in_text = false;
    int m_phonetic_depth = 0;
};

// Collects one text per <si>. A self-closing <si/> is followed by an end_tag call too, so it adds
// an empty text and the positions after it stay right.
class SharedStringsHandler : public XmlHandler {
public:
    void start_tag(std::string_view name, std::string_view, bool self_closing) override {
        if (name == "si") {
            m_in_item = true;
            m_collector.begin();
        } else if (m_in_item) {
            m_collector.start_tag(name, self_closing);
        }
    }
    void end_tag(std::string_view name) override {
        if (name == "si" && m_in_item) {
            m_in_item = false;
            // Checked before the text is added, so the table never grows beyond MAX_SHEET_CELLS
            // entries.
            if (m_strings.texts.size() >= MAX_SHEET_CELLS) {
                throw WorkbookError("the shared string table is larger than a sheet can use");
            }
            if (m_collector.too_long()) {
                // The size before the push is the position the text is about to get. Positions are
                // therefore listed in ascending order, which the binary search in shared_string()
                // needs.
                m_strings.too_long.push_back(m_strings.texts.size());
            }
            m_strings.texts.push_back(m_collector.result());
        } else if (m_in_item) {
            m_collector.end_tag(name);
        }
    }
    void text(std::string_view raw, bool cdata) override {
        if (m_in_item) {
            m_collector.text(raw, cdata);
        }
    }
    SharedStrings take() { return std::move(m_strings); }

private:
    SharedStrings m_strings;
    StringCollector m_collector;
    bool m_in_item = false;
};

enum class CellType { Number, SharedString, Boolean, InlineString, Text };

// A cell without a type attribute is a number, and an unknown type is kept as text rather than
// refused.
CellType cell_type(std::optional<std::string_view> type) {
    if (!type || *type == "n") {
        return CellType::Number;
    }
    if (*type == "s") {
        return CellType::SharedString;
    }
    if (*type == "b") {
        return CellType::Boolean;
    }
    if (*type == "inlineStr") {
        return CellType::InlineString;
    }
    return CellType::Text; // "str" (formula text), "e" (error value), "d" (ISO date)
}

// The whole text must be the number: "12" gives 12, while "", "12a", "+5" and " 5" give nothing,
// as does a value too large for long. "-1" is accepted, so callers check the lower bound
// themselves.
std::optional<long> whole_number(std::string_view text) {
    long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Follows the nesting sheetData, row, c, then v or is, with one flag for each level. A tag counts
// only inside its expected parent, so a <row> or <c> elsewhere in the part is ignored. Both
// references must outlive the handler.
class WorksheetHandler : public XmlHandler {
public:
    WorksheetHandler(const SharedStrings& shared_strings, SheetTableBuilder& builder)
        : m_shared_strings(shared_strings), m_builder(builder) {}

    void start_tag(std::string_view name, std::string_view attributes, bool self_closing) override {
        // The innermost state is asked first, so nothing inside a cell can start a new row or
        // cell.
        if (m_in_cell) {
            start_in_cell(name, self_closing);
        } else if (name == "c" && m_in_row) {
            start_cell(attributes);
        } else if (name == "row" && m_in_sheet_data) {
            start_row(attributes);
        } else if (name == "sheetData") {
            m_in_sheet_data = true;
        }
    }

    void end_tag(std::string_view name) override {
        if (m_in_cell) {
            if (name == "c") {
                finish_cell();
            } else if (name == "v") {
                m_in_value = false;
            } else if (name == "is") {
                m_in_inline = false;
            } else if (m_in_inline) {
                m_inline.end_tag(name);
            }
        } else if (name == "row" && m_in_row) {
            m_in_row = false;
            // The builder gets rows in document order and without their numbers; m_row_number
            // serves the limit check and the error messages.
            m_builder.add_row(m_row);
            m_row.clear();
        } else if (name == "sheetData") {
            m_in_sheet_data = false;
        }
    }

    void text(std::string_view raw, bool cdata) override {
        if (m_in_value) {
            m_value.append(raw, cdata);
        } else if (m_in_inline) {
            m_inline.text(raw, cdata);
        }
        // Stop at once rather than unpack the rest of a huge text.
        if (m_value.too_long() || (m_in_inline && m_inline.too_long())) {
            throw WorkbookError(cell_text_too_long(m_row_number, m_column));
        }
    }

private:
    void start_row(std::string_view attributes) {
        if (const auto reference = xml_attribute(attributes, "r")) {
            const auto number = whole_number(*reference);
            if (!number || *number < 1 || *number > MAX_SHEET_ROWS) {
                throw WorkbookError("row number outside the sheet: " + std::string(reference->substr(0, 20)));
            }
            // An explicit number also sets the count for later rows: after r="7", a row without a
            // number becomes row 8.
            m_row_number = *number;
        } else if (++m_row_number > MAX_SHEET_ROWS) {
            throw WorkbookError("the sheet has more rows than a workbook may have");
        }
        m_in_row = true;
        m_row.clear();
        // One before the first column, so that a first cell without a reference lands in column 0.
        m_column = -1;
    }

    void start_cell(std::string_view attributes) {
        if (const auto reference = xml_attribute(attributes, "r")) {
            // Only the column is taken from the reference. Its row digits are checked against the
            // sheet's limits but do not move the cell out of the current row.
            m_column = reference_column(*reference);
            if (m_column < 0) {
                throw WorkbookError("cell reference outside the sheet: " +
                                    std::string(reference->substr(0, 20)));
            }
        } else if (++m_column >= MAX_SHEET_COLUMNS) {
            throw WorkbookError("the row has more cells than a sheet may have");
        }
        m_type = cell_type(xml_attribute(attributes, "t"));
        m_in_cell = true;
        // m_inline is not cleared here but when an <is> begins. Until then it may hold the text of
        // an earlier cell, and m_has_inline tells whether it belongs to this one.
        m_has_value = false;
        m_has_inline = false;
        m_value.clear();
    }

    void start_in_cell(std::string_view name, bool self_closing) {
        if (m_in_inline) {
            m_inline.start_tag(name, self_closing);
        } else if (name == "v") {
            m_has_value = true;
            m_in_value = !self_closing;
        } else if (name == "is") {
            m_has_inline = true;
            m_in_inline = !self_closing;
            // Begun for a self-closing <is/> too, so that its text is empty and not the one left
            // by an earlier cell.
            m_inline.begin();
        }
    }

    void finish_cell() {
        m_in_cell = false;
        m_in_value = false;
        m_in_inline = false;
        CellValue value = cell_value();
        if (std::holds_alternative<std::monostate>(value)) {
            return; // absent cells never widen a row
        }
        const auto column = static_cast<std::size_t>(m_column);
        // The row grows only as far as its last filled cell. If C5 is the only one, column is 2
        // and the row gets 3 entries, the first two empty. When two filled cells name the same
        // column, the later one wins.
        if (m_row.size() <= column) {
            m_row.resize(column + 1);
        }
        m_row[column] = std::move(value);
    }

    CellValue cell_value() const {
        // This has to come before the tests for an empty value, since an overlong text has been
        // dropped and would pass for an empty cell.
        if (m_value.too_long() || (m_has_inline && m_inline.too_long())) {
            throw WorkbookError(cell_text_too_long(m_row_number, m_column));
        }
        const std::string& value = m_value.bytes();
        // An <is> element counts even when its text is empty, and then gives an empty text rather
        // than an absent cell. Without one, the text of <v> is used.
        if (m_type == CellType::InlineString) {
            if (m_has_inline) {
                return m_inline.result();
            }
            return value.empty() ? CellValue() : CellValue(m_value.text());
        }
        if (!m_has_value || value.empty()) {
            return {};
        }
        switch (m_type) {
        case CellType::Number:
            // A value that does not parse as a number is kept as its text, so nothing the sheet
            // holds is lost.
            if (const auto number = parse_decimal(std::string_view(value))) {
                return *number;
            }
            return m_value.text();
        case CellType::SharedString:
            return shared_string(value);
        case CellType::Boolean:
            // Every other value that is not empty counts as true.
            return value != "0" && value != "false";
        case CellType::InlineString:
        case CellType::Text:
            break;
        }
        return m_value.text();
    }

    QString shared_string(const std::string& value) const {
        const auto index = whole_number(value);
        const std::vector<QString>& texts = m_shared_strings.texts;
        if (!index || *index < 0 || static_cast<std::size_t>(*index) >= texts.size()) {
            throw WorkbookError("a cell refers to a shared string that does not exist");
        }
        const auto position = static_cast<std::size_t>(*index);
        const std::vector<std::size_t>& too_long = m_shared_strings.too_long;
        // The table holds an empty text at such a position, so without this test the cell would
        // silently read as empty. The error names the cell using the string, as the table itself
        // knows no cells.
        if (!too_long.empty() && std::binary_search(too_long.begin(), too_long.end(), position)) {
            throw WorkbookError(cell_text_too_long(m_row_number, m_column));
        }
        return texts[position];
    }

    const SharedStrings& m_shared_strings;
    SheetTableBuilder& m_builder;
    SheetRow m_row;
    CellText m_value;
    StringCollector m_inline;
    long m_row_number = 0;
    int m_column = -1;
    CellType m_type = CellType::Number;
    bool m_in_sheet_data = false;
    bool m_in_row = false;
    bool m_in_cell = false;
    bool m_in_value = false;
    bool m_in_inline = false;
    // These two stay set until the next cell starts, unlike m_in_value and m_in_inline, which end
    // with their elements. cell_value() runs after those have been cleared and relies on these.
    bool m_has_value = false;
    bool m_has_inline = false;
};

} // namespace

// Reads the letters as a base-26 number with digits 1 to 26, then subtracts one: "C5" gives 3 and
// so 2, "AA1" gives 1 * 26 + 1 = 27 and so 26, "XFD1" gives 16384 and so 16383, the last column.
int reference_column(std::string_view reference) {
    int column = 0;
    std::size_t letters = 0;
    // Four letters are enough to refuse a reference, as even "AAAA" is 18279 and beyond the limit.
    // Stopping there keeps column from overflowing on a long run of letters.
    while (letters < reference.size() && letters < 4) {
        const char c = reference[letters];
        int digit = 0;
        if (c >= 'A' && c <= 'Z') {
            digit = c - 'A' + 1;
        } else if (c >= 'a' && c <= 'z') {
            digit = c - 'a' + 1;
        } else {
            break;
        }
        column = column * 26 + digit;
        ++letters;
    }
    if (letters == 0 || column > MAX_SHEET_COLUMNS) {
        return -1;
    }
    // Whatever follows the letters must be a row number alone, so "C", "C0" and "C5:D6" are
    // refused.
    const auto row = whole_number(reference.substr(letters));
    if (!row || *row < 1 || *row > MAX_SHEET_ROWS) {
        return -1;
    }
    return column - 1;
}

SharedStrings read_shared_strings(ZipPart& part) {
    SharedStringsHandler handler;
    scan_xml_part(part, handler);
    // Moves the table out of the handler, which is not used again.
    return handler.take();
}

void read_worksheet(ZipPart& part, const SharedStrings& shared_strings, SheetTableBuilder& builder) {
    WorksheetHandler handler(shared_strings, builder);
    scan_xml_part(part, handler);
}

} // namespace taldor
