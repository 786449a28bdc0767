// The table file read straight into rows. RapidJSON's event parser reads the text in place
// (no document tree is built); each row object's known members are picked out and converted
// by the row dictionary's rules (the same rules as row_from_dict). Whatever this parser
// refuses is read again with the JSON library the other readers use, so both accept the same
// files and report the same errors.
#include "common/json_nesting.h"
#include "common/text_limits.h"
#include "exchange/table_cell_text.h"
#include "exchange/table_file.h"
#include "exchange/table_members.h"
#include "product_table/row_arithmetic.h"
#include "product_table/row_dict.h"
#include "product_table/value_coercion.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <rapidjson/reader.h>

namespace taldor {

namespace {

using Json = nlohmann::ordered_json;

// One known member of the row being read: text stays in the file's buffer, other values are
// held as the JSON library holds them, for the coercion rules.
struct Member {
    bool present = false;
    bool is_text = false;
    std::string_view text;
    Json value;
};

class RowMembers {
public:
    void clear() {
        for (Member& member : m_members) {
            member.present = false;
        }
    }

    Member& operator[](int index) { return m_members[static_cast<std::size_t>(index)]; }

    const Member* get(TableMember index) const {
        const Member& member = m_members[index];
        return member.present ? &member : nullptr;
    }

    // The first of two members that holds a value, else the second (maybe absent).
    const Member* either(TableMember first, TableMember second) const {
        const Member* member = get(first);
        return member != nullptr && truthy(*member) ? member : get(second);
    }

private:
    static bool truthy(const Member& member) {
        return member.is_text ? !member.text.empty() : dict_truthy(member.value);
    }

    std::array<Member, KNOWN_MEMBER_COUNT> m_members{};
};

Json json_of(const Member& member) {
    return member.is_text ? Json(std::string(member.text)) : member.value;
}

QString text(const Member* member) {
    if (member == nullptr) {
        return {};
    }
    if (member->is_text) {
        return QString::fromUtf8(member->text.data(), static_cast<qsizetype>(member->text.size())).trimmed();
    }
    return dict_text(member->value);
}

std::optional<double> number(const Member& member) {
    return dict_number(json_of(member));
}

ProductRowData row_from_members(const RowMembers& members, const GridSettings& settings) {
    ProductRowData row;
    row.articul = text(members.get(ARTICUL));
    row.name = text(members.get(NAME));
    row.description = text(members.get(DESCRIPTION));
    row.group = text(members.get(GROUP));
    row.color = text(members.get(COLOR));
    row.size = text(members.get(SIZE));
    row.unit_label = text(members.either(UNIT_NAME, UNIT_LABEL));
    if (const Member* unit_id = members.get(UNIT_ID)) {
        row.unit_id = dict_whole_number(json_of(*unit_id));
    }
    if (const Member* quantity = members.get(QUANTITY)) {
        row.quantity = number(*quantity).value_or(0.0);
    }
    if (const Member* cost = members.get(COST)) {
        row.cost = round_cost_price(number(*cost).value_or(0.0), settings);
    }
    row.last_purchase_cost = text(members.get(LAST_PURCHASE_COST));
    row.margin_percent = settings.default_margin_percent;
    if (const Member* margin = members.get(MARGIN_PERCENT)) {
        const Json value = json_of(*margin);
        row.margin_percent =
            dict_truthy(value) ? dict_number(value).value_or(settings.default_margin_percent) : 0.0;
    }
    if (const Member* price = members.get(PRICE)) {
        row.price = round_cost_price(number(*price).value_or(0.0), settings);
    }
    row.barcode = text(members.get(BARCODE));
    row.code = text(members.get(CODE));
    row.icps = text(members.get(ICPS));
    row.item_id = text(members.either(ID, ITEM_ID));
    return row;
}

// Members come in the written order, so the expected one is tried first.
int find_member(std::string_view key, int expected) {
    if (expected < KNOWN_MEMBER_COUNT && TABLE_MEMBER_NAMES[static_cast<std::size_t>(expected)] == key) {
        return expected;
    }
    for (int member = 0; member < KNOWN_MEMBER_COUNT; ++member) {
        if (TABLE_MEMBER_NAMES[static_cast<std::size_t>(member)] == key) {
            return member;
        }
    }
    return -1;
}

// An escaped lone low surrogate (\udc00) comes out of the parser as a surrogate encoded in
// UTF-8, which is no UTF-8; the JSON library refuses such a file.
bool has_encoded_surrogate(const char* text, std::size_t length) {
    const char* end = text + length;
    for (const char* at = text; (at = static_cast<const char*>(std::memchr(at, '\xED', end - at))) != nullptr;
         ++at) {
        if (at + 1 < end && static_cast<unsigned char>(at[1]) >= 0xA0) {
            return true;
        }
    }
    return false;
}

// The most bytes that follow the lead byte of a UTF-8 sequence.
constexpr qsizetype UTF8_SEQUENCE_TAIL = 3;

// A number's text as the JSON library reads it: a whole number that fits 64 bits as an integer
// (unsigned without a sign), anything else as the nearest double; none when the double is out of range (the
// JSON library then decides: an underflow is 0, an overflow an error).
std::optional<Json> number_value(std::string_view text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (text.find_first_of(".eE") == std::string_view::npos) {
        if (text.starts_with('-')) {
            std::int64_t value = 0;
            if (const auto [stop, error] = std::from_chars(begin, end, value);
                error == std::errc() && stop == end) {
                return Json(value);
            }
        } else {
            std::uint64_t value = 0;
            if (const auto [stop, error] = std::from_chars(begin, end, value);
                error == std::errc() && stop == end) {
                return Json(value);
            }
        }
    }
    double value = 0.0;
    if (const auto [stop, error] = std::from_chars(begin, end, value); error == std::errc() && stop == end) {
        return Json(value);
    }
    return std::nullopt;
}

// Parser events to rows. Depth 0 is outside the document, 1 inside the top array, 2 inside a
// row object; deeper values of known members are built as JSON values, others are skipped.
class RowsHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RowsHandler> {
public:
    explicit RowsHandler(const GridSettings& settings) : m_settings(settings) {}

    std::vector<ProductRowData>& rows() { return m_rows; }
    bool top_is_array() const { return m_top_is_array; }
    // Why the handler stopped the parser (a cell text too long), or empty.
    const std::string& refusal() const { return m_refusal; }
    // The start of the text the parser reads (numbers are found by their place in it).
    void read_from(const char* text_begin) { m_text_begin = text_begin; }

    // The parser is inside a text too long for any cell: refuses it when the text is a cell's
    // (a known member's value, or part of one); false when no cell shows it.
    bool refuse_text_in_progress() {
        const bool cell = building() || (m_depth == 2 && m_value_next && m_member >= 0);
        return cell && !refuse_member();
    }

    bool Null() { return scalar(Json(nullptr)); }
    bool Bool(bool value) { return scalar(Json(value)); }
    // Numbers arrive as their text and are converted as the JSON library converts them.
    // RapidJSON's own conversion counts the leading zero bits of a zero significand (0e-92),
    // which is undefined.
    // RapidJSON 1.1 reading in place hands over the place just after the number's text instead of
    // its start (later versions give the start). A number's text always ends with a digit, and
    // what precedes its start is a delimiter or the beginning of the text: the byte before the
    // place tells the two apart.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const bool after_number = text > m_text_begin && text[-1] >= '0' && text[-1] <= '9';
        const char* start = after_number ? text - length : text;
        std::optional<Json> value = number_value(std::string_view(start, length));
        return value.has_value() && scalar(std::move(*value));
    }

    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (has_encoded_surrogate(text, length)) {
            return false;
        }
        if (in_known_member() && too_long_for_cell(std::string_view(text, length))) {
            return refuse_member();
        }
        if (building()) {
            add_to_top(Json(std::string(text, length)));
        } else if (m_depth == 2 && m_member >= 0) {
            Member& member = m_members[m_member];
            member.present = true;
            member.is_text = true;
            member.text = std::string_view(text, length);
        }
        m_value_next = false;
        return true;
    }

    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (has_encoded_surrogate(text, length)) {
            return false;
        }
        if (m_depth == 2) {
            m_member = find_member(std::string_view(text, length), m_expected);
            if (m_member >= 0) {
                m_expected = m_member + 1;
            }
            m_value_next = true;
        } else if (building()) {
            if (too_long_for_cell(std::string_view(text, length))) {
                return refuse_member();
            }
            m_key = std::string(text, length);
        }
        return true;
    }

    bool StartObject() { return start(Json::object()); }
    bool StartArray() { return start(Json::array()); }

    bool EndObject(rapidjson::SizeType) {
        if (m_depth == 2) {
            m_rows.push_back(row_from_members(m_members, m_settings));
        }
        return end();
    }

    bool EndArray(rapidjson::SizeType) { return end(); }

private:
    bool building() const { return !m_stack.empty(); }
    bool in_known_member() const { return building() || (m_depth == 2 && m_member >= 0); }

    // Stops the parser: the known member being read gives its cell too long a text.
    bool refuse_member() {
        m_refusal =
            table_cell_too_long(m_rows.size() + 1, TABLE_MEMBER_NAMES[static_cast<std::size_t>(m_member)]);
        return false;
    }

    // A value: into the value being built, into the row's member, or nowhere.
    bool scalar(Json value) {
        m_value_next = false;
        if (building()) {
            add_to_top(std::move(value));
        } else if (m_depth == 2 && m_member >= 0) {
            Member& member = m_members[m_member];
            member.present = true;
            member.is_text = false;
            member.value = std::move(value);
        }
        return true;
    }

    void add_to_top(Json value) {
        Json& top = *m_stack.back();
        if (top.is_array()) {
            top.push_back(std::move(value));
        } else {
            top[m_key] = std::move(value);
        }
    }

    bool start(Json container) {
        m_value_next = false;
        if (m_depth == 0) {
            m_top_is_array = container.is_array();
        } else if (m_depth == 1) {
            // A row object, or a list among the rows, which is skipped with all it holds.
            m_members.clear();
            m_expected = 0;
            m_member = -1;
        } else if (building()) {
            Json& top = *m_stack.back();
            Json* inner = nullptr;
            if (top.is_array()) {
                top.push_back(std::move(container));
                inner = &top.back();
            } else {
                inner = &(top[m_key] = std::move(container));
            }
            m_stack.push_back(inner);
        } else if (m_depth == 2 && m_member >= 0) {
            Member& member = m_members[m_member];
            member.present = true;
            member.is_text = false;
            member.value = std::move(container);
            m_stack.push_back(&member.value);
        }
        ++m_depth;
        return true;
    }

    bool end() {
        --m_depth;
        if (building() && m_depth >= 2) {
            m_stack.pop_back();
            // A list or object member is complete: the cell shows it as JSON text.
            if (!building() && table_cell_too_long(m_members[m_member].value)) {
                return refuse_member();
            }
        }
        return true;
    }

    const GridSettings& m_settings;
    std::vector<ProductRowData> m_rows;
    RowMembers m_members;
    std::vector<Json*> m_stack; // the values being built, innermost last
    std::string m_key;          // the member name in the object being built
    int m_depth = 0;
    int m_member = -1; // the known member whose value comes next, -1 for an unknown one
    int m_expected = 0;
    bool m_top_is_array = false;
    bool m_value_next = false; // a row's member name was read, its value comes next
    std::string m_refusal;
    const char* m_text_begin = nullptr; // the start of the text being parsed
};

// Raised by LimitedInsituStream inside a text longer than any cell may be.
struct TextTooLong {};

// The in-place stream, counting the bytes of the text being parsed: past LONGEST_CELL_BYTES the
// text is longer than a cell may be whatever its characters (a UTF-8 character of up to three
// bytes is one UTF-16 code unit, one of four bytes two), and the parse stops there instead of
// running through a text of hundreds of megabytes. The parser only keeps memory that it frees
// itself, so the exception may pass through it.
class LimitedInsituStream : public rapidjson::InsituStringStream {
public:
    static constexpr std::size_t LONGEST_CELL_BYTES = 3 * MAX_CELL_TEXT_LENGTH;

    using rapidjson::InsituStringStream::InsituStringStream;

    Ch* PutBegin() {
        m_text_bytes = 0;
        return rapidjson::InsituStringStream::PutBegin();
    }
    void Put(Ch c) {
        if (++m_text_bytes > LONGEST_CELL_BYTES) {
            throw TextTooLong{};
        }
        rapidjson::InsituStringStream::Put(c);
    }

private:
    std::size_t m_text_bytes = 0;
};

constexpr unsigned ROWS_PARSE_FLAGS = rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag |
                                      rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;

// Parses `bytes` in place into `handler`; false when the parser refused the text.
template <typename Stream> bool parse_rows(QByteArray& bytes, RowsHandler& handler) {
    // A zero byte inside the text would end it early; such a file goes the slow way.
    if (bytes.contains('\0')) {
        return false;
    }
    // RapidJSON's UTF-8 check takes all continuation bytes of a sequence before it looks at
    // them, so a lead byte at the end of a cut file would have it read past the text. Zero bytes
    // after the text keep those reads inside the buffer; the parser ends at the first of them.
    bytes.append(UTF8_SEQUENCE_TAIL, '\0');
    handler.read_from(bytes.constData());
    Stream stream(bytes.data());
    rapidjson::Reader reader;
    return !reader.Parse<ROWS_PARSE_FLAGS>(stream, handler).IsError();
}

// The rows of a file the event parser refused: the JSON library's objects through row_from_dict.
std::vector<ProductRowData> rows_read_slowly(const QByteArray& text, const GridSettings& settings) {
    std::vector<ProductRowData> rows;
    for (const Json& object : table_file_objects(text)) {
        rows.push_back(row_from_dict(object, settings));
    }
    return rows;
}

} // namespace

std::vector<ProductRowData> read_table_rows(const QString& path, const GridSettings& settings) {
    // The parser reads in place: it ends texts with a zero byte and writes unescaped texts over
    // the escaped ones. The slow way reads the file again.
    QByteArray bytes = read_table_bytes(path);
    if (const std::string too_deep = json_nesting_error(std::string_view(bytes.constData(), bytes.size()));
        !too_deep.empty()) {
        throw TableFileError(too_deep);
    }
    std::optional<RowsHandler> handler(std::in_place, settings);
    bool parsed = false;
    try {
        parsed = parse_rows<LimitedInsituStream>(bytes, *handler);
    } catch (const TextTooLong&) {
        if (!handler->refuse_text_in_progress()) {
            // A text no cell shows (an unknown member, a name): read again without the limit.
            bytes = read_table_bytes(path);
            handler.emplace(settings);
            parsed = parse_rows<rapidjson::InsituStringStream>(bytes, *handler);
        }
    }
    if (!parsed) {
        if (!handler->refusal().empty()) {
            throw TableFileError(handler->refusal());
        }
        return rows_read_slowly(read_table_bytes(path), settings);
    }
    if (!handler->top_is_array()) {
        throw TableFileError("JSON must be a list of objects");
    }
    return std::move(handler->rows());
}

} // namespace taldor
