/*
 * Loads a legacy workbook whole, opens it as a compound file and walks the records of its workbook
 * stream, comparing declared sizes with fixed limits and with the stream's length. A record is a
 * type and a body length, two bytes each, then the body; two record types are examined and the
 * rest stepped over. Nothing is returned: a check that ends without WorkbookError has passed.
 */
#include "legacy_workbook_check.h"

#include "exchange/compound_file.h"
#include "exchange/little_endian.h"
#include "exchange/sheet_table.h"

#include <QFile>
#include <string>

namespace taldor {

namespace {

constexpr std::uint16_t DIMENSIONS_RECORD = 0x0200;
constexpr std::uint16_t SHARED_STRINGS_RECORD = 0x00FC;
constexpr std::uint64_t MAX_LEGACY_ROWS = 65536;
constexpr std::uint64_t MAX_LEGACY_COLUMNS = 256;
// A shared text takes at least its length (2 bytes) and its flags (1 byte).
constexpr std::uint64_t MIN_SHARED_TEXT_BYTES = 3;

// A sheet's DIMENSIONS record: BIFF8 holds the rows in 32 bits, older versions in 16.
void check_dimensions(std::string_view body, std::size_t stream_bytes) {
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    // The body's length alone tells the two layouts apart. The fields read are the row and column
    // just past the last used ones, so they count from the sheet's first cell even when its data
    // starts further in.
    if (body.size() >= 14) {
        rows = u32_at(body, 4);
        columns = u16_at(body, 10);
    } else if (body.size() >= 10) {
        rows = u16_at(body, 2);
        columns = u16_at(body, 6);
    } else {
        return;
    }
    const std::uint64_t budget = std::max<std::uint64_t>(LEGACY_FREE_CELLS, stream_bytes);
    // A 32-bit count times a 16-bit one cannot overflow 64 bits. 65536 rows by 16 columns make
    // 1048576 cells and pass in a stream of any size; 17 columns make 1114112 and need a stream of
    // at least that many bytes.
    if (rows > MAX_LEGACY_ROWS || columns > MAX_LEGACY_COLUMNS || rows * columns > budget) {
        throw WorkbookError("a sheet declares " + std::to_string(rows) + " rows and " +
                            std::to_string(columns) + " columns, more than the workbook can hold");
    }
}

void check_shared_strings(std::string_view body, std::size_t stream_bytes) {
    if (body.size() < 8) {
        return;
    }
    const std::uint64_t texts = u32_at(body, 4);
    // In a stream of 3000 bytes 1000 texts pass, while 1001 would need 3003 bytes and are refused.
    if (texts * MIN_SHARED_TEXT_BYTES > stream_bytes) {
        throw WorkbookError("the shared string table declares " + std::to_string(texts) +
                            " texts, more than the workbook can hold");
    }
}

} // namespace

void check_workbook_stream(std::string_view stream) {
    std::size_t at = 0;
    while (at + 4 <= stream.size()) {
        const std::uint16_t type = u16_at(stream, at);
        const std::size_t length = u16_at(stream, at + 2);
        if (at + 4 + length > stream.size()) {
            return; // a cut-off record: FreeXL refuses the file or reads up to it
        }
        const std::string_view body = stream.substr(at + 4, length);
        if (type == DIMENSIONS_RECORD) {
            check_dimensions(body, stream.size());
        } else if (type == SHARED_STRINGS_RECORD) {
            check_shared_strings(body, stream.size());
        }
        // Advances by at least the four header bytes, so a record with an empty body cannot stall
        // the loop.
        at += 4 + length;
    }
}

void check_legacy_workbook(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw WorkbookError("the file does not exist or cannot be read");
    }
    // Tested before readAll(), so an oversized file is refused without being loaded.
    if (file.size() > MAX_LEGACY_WORKBOOK_BYTES) {
        throw WorkbookError("the workbook is larger than " + std::to_string(MAX_LEGACY_WORKBOOK_BYTES >> 20) +
                            " MiB");
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw WorkbookError("the file cannot be read: " + file.errorString().toStdString());
    }
    // The view points into `bytes`, which must stay unchanged while `compound` is in use.
    const CompoundFile compound(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // FreeXL reads "Workbook" (BIFF8), else "Book" (BIFF5).
    const std::u16string_view name = compound.has_stream(u"Workbook") ? u"Workbook" : u"Book";
    if (!compound.has_stream(name)) {
        throw WorkbookError("the file holds no workbook");
    }
    check_workbook_stream(compound.stream(name));
}

} // namespace taldor
