/*
 * Defines the byte message that carries a legacy sheet, or an error text, from one process to
 * another. Encoding goes through Writer and decoding through Reader, and each message starts with
 * the magic bytes, a version and a kind. The two directions mirror each other field by field, so a
 * change to one needs the same change to the other. Decoding does not rely on the sizes it is
 * given: counts are checked against the bytes left before memory is reserved, and anything
 * unexpected ends in malformed().
 */
#include "legacy_sheet_message.h"

#include "common/text_limits.h"

#include <QStringDecoder>
#include <bit>
#include <cstring>

namespace taldor {

namespace {

constexpr char MAGIC[] = "TXLS";
// Without the terminating zero, which is not part of the message.
constexpr std::size_t MAGIC_SIZE = sizeof(MAGIC) - 1;
constexpr char SHEET_ANSWER = 'S';
constexpr char ERROR_ANSWER = 'E';
// A cell text of the most characters, each three UTF-8 bytes; error texts are far shorter.
constexpr quint32 MAX_TEXT_BYTES = 3 * MAX_CELL_TEXT_LENGTH;

// These numbers are the tag bytes in the message, so writer and reader must agree on them.
enum CellTag : quint8 { ABSENT = 0, NUMBER = 1, TRUTH = 2, TEXT = 3 };

class Writer {
public:
    void bytes(const char* data, std::size_t size) { m_out.append(data, static_cast<qsizetype>(size)); }
    void u8(quint8 value) { m_out.append(static_cast<char>(value)); }
    // Low byte first, whatever the machine's own order: 0x1234 is written as 34 12. The wider
    // writers do the same.
    void u16(quint16 value) {
        u8(static_cast<quint8>(value & 0xFF));
        u8(static_cast<quint8>(value >> 8));
    }
    void u32(quint32 value) {
        for (int shift = 0; shift < 32; shift += 8) {
            u8(static_cast<quint8>((value >> shift) & 0xFF));
        }
    }
    void u64(quint64 value) {
        for (int shift = 0; shift < 64; shift += 8) {
            u8(static_cast<quint8>((value >> shift) & 0xFF));
        }
    }
    // Counts take four bytes in the message, so the value must fit into 32 bits.
    void count(std::size_t value) { u32(static_cast<quint32>(value)); }
    // The length is in UTF-8 bytes, not characters, and is followed by the bytes with no
    // terminator.
    void text(const QByteArray& utf8) {
        count(static_cast<std::size_t>(utf8.size()));
        m_out.append(utf8);
    }
    void header(char kind) {
        bytes(MAGIC, MAGIC_SIZE);
        u16(LEGACY_SHEET_MESSAGE_VERSION);
        u8(static_cast<quint8>(kind));
    }
    // Moves the buffer out, so this is the last call on a writer.
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

void write_cell(Writer& out, const CellValue& cell) {
    if (const auto* number = std::get_if<double>(&cell)) {
        out.u8(NUMBER);
        // The bit pattern is sent, not a decimal text, so the number arrives exactly, including
        // -0.0.
        out.u64(std::bit_cast<quint64>(*number));
    } else if (const auto* truth = std::get_if<bool>(&cell)) {
        out.u8(TRUTH);
        out.u8(*truth ? 1 : 0);
    } else if (const auto* text = std::get_if<QString>(&cell)) {
        out.u8(TEXT);
        out.text(text->toUtf8());
    } else {
        out.u8(ABSENT);
    }
}

[[noreturn]] void malformed() {
    throw WorkbookError("the workbook could not be read: the reader's answer is malformed");
}

// A cursor over the answer. It holds a reference, so the byte array must outlive it, and its reads
// advance through take(), which keeps the position within the data.
class Reader {
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}
    const char* take(std::size_t size) {
        // Compared with the bytes left rather than by adding to the position, so a huge size
        // cannot wrap around.
        if (size > left()) {
            malformed();
        }
        const char* start = m_data.constData() + m_position;
        m_position += size;
        return start;
    }
    quint8 u8() { return static_cast<quint8>(*take(1)); }
    quint64 unsigned_of(std::size_t size) {
        const char* start = take(size);
        quint64 value = 0;
        // Runs from the last byte to the first because the low byte comes first: 34 12 gives 0x12,
        // then 0x1234. A size of at most 8 fits the result.
        for (std::size_t index = size; index-- > 0;) {
            value = (value << 8) | static_cast<quint8>(start[index]);
        }
        return value;
    }
    // A count of items that take at least `item_size` bytes each: never more than the bytes left.
    std::size_t count(std::size_t item_size) {
        const auto value = static_cast<std::size_t>(unsigned_of(4));
        // Dividing avoids the overflow that multiplying the count could cause. With 12 bytes left
        // and items of 4 bytes, at most 3 are accepted.
        if (value > left() / item_size) {
            malformed();
        }
        return value;
    }
    bool truth() {
        const quint8 value = u8();
        if (value > 1) {
            malformed();
        }
        return value == 1;
    }
    QString text() {
        const std::size_t size = count(1);
        if (size > MAX_TEXT_BYTES) {
            malformed();
        }
        // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
        // call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Storing into a QString runs the conversion, so hasError() must be asked after this line.
        QString decoded = decoder(QByteArrayView(take(size), static_cast<qsizetype>(size)));
        if (decoder.hasError()) {
            malformed();
        }
        return decoded;
    }
    std::size_t left() const { return static_cast<std::size_t>(m_data.size()) - m_position; }

private:
    const QByteArray& m_data;
    std::size_t m_position = 0;
};

// Reads the tag and then the value that write_cell puts after it; an absent cell has no value
// bytes.
CellValue read_cell(Reader& in) {
    switch (in.u8()) {
    case ABSENT:
        return {};
    case NUMBER:
        return std::bit_cast<double>(in.unsigned_of(8));
    case TRUTH:
        return in.truth();
    case TEXT:
        return in.text();
    default:
        malformed();
    }
}

SheetTable read_sheet(Reader& in) {
    SheetTable sheet;
    sheet.header_found = in.truth();
    // Each header takes at least the four bytes of its length, even when its text is empty.
    const std::size_t headers = in.count(4);
    for (std::size_t index = 0; index < headers; ++index) {
        sheet.headers << in.text();
    }
    // Each row takes at least the four bytes of its cell count, so the reservation below is
    // bounded by the answer's size.
    const std::size_t rows = in.count(4);
    sheet.data_rows.reserve(rows);
    std::size_t cells = 0;
    for (std::size_t index = 0; index < rows; ++index) {
        // A cell may be a single tag byte, so this check alone would let a small answer grow into
        // far more memory.
        const std::size_t row_cells = in.count(1);
        // Summed over all rows, absent cells included, and checked before the row is reserved.
        cells += row_cells;
        if (cells > MAX_SHEET_CELLS) {
            malformed();
        }
        SheetRow row;
        row.reserve(row_cells);
        for (std::size_t cell = 0; cell < row_cells; ++cell) {
            row.push_back(read_cell(in));
        }
        sheet.data_rows.push_back(std::move(row));
    }
    return sheet;
}

} // namespace

// The order of the fields is the one read_sheet expects: header flag, headers, then each row's
// cell count and cells.
QByteArray encode_legacy_sheet(const SheetTable& sheet) {
    Writer out;
    out.header(SHEET_ANSWER);
    out.u8(sheet.header_found ? 1 : 0);
    out.count(static_cast<std::size_t>(sheet.headers.size()));
    for (const QString& header : sheet.headers) {
        out.text(header.toUtf8());
    }
    out.count(sheet.data_rows.size());
    for (const SheetRow& row : sheet.data_rows) {
        out.count(row.size());
        for (const CellValue& cell : row) {
            write_cell(out, cell);
        }
    }
    return out.take();
}

// The text must be non-empty UTF-8, because decode_legacy_answer refuses any other as malformed.
QByteArray encode_legacy_error(const std::string& error) {
    Writer out;
    out.header(ERROR_ANSWER);
    out.text(QByteArray::fromStdString(error));
    return out.take();
}

SheetTable decode_legacy_answer(const QByteArray& answer) {
    Reader in(answer);
    // Magic and version come first: the bytes after them have a known layout only when both match.
    if (std::memcmp(in.take(MAGIC_SIZE), MAGIC, MAGIC_SIZE) != 0 ||
        in.unsigned_of(2) != LEGACY_SHEET_MESSAGE_VERSION) {
        malformed();
    }
    const quint8 kind = in.u8();
    if (kind == ERROR_ANSWER) {
        const QString error = in.text();
        // An error answer must end with its text, and an empty text would leave the user without a
        // reason.
        if (in.left() != 0 || error.isEmpty()) {
            malformed();
        }
        throw WorkbookError(error.toStdString());
    }
    if (kind != SHEET_ANSWER) {
        malformed();
    }
    SheetTable sheet = read_sheet(in);
    // Bytes after the last row mean that the counts and the content disagree, so the sheet is
    // refused as a whole.
    if (in.left() != 0) {
        malformed();
    }
    return sheet;
}

} // namespace taldor
