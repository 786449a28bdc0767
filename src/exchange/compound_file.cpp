/*
 * Opens a compound file held in memory, the container of legacy Excel workbooks, and extracts
 * streams from it by name. The constructor reads the header, the sector allocation table and the
 * directory, and stream() then follows a chain of sector numbers and joins the pieces. Streams
 * below the cutoff size take a second route through the mini stream. Sector numbers and sizes from
 * the file are checked against what it holds, and a mismatch ends in a WorkbookError.
 */
#include "compound_file.h"

#include "exchange/little_endian.h"
#include "exchange/sheet_table.h"

#include <algorithm>

namespace taldor {

namespace {

constexpr std::string_view SIGNATURE("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::size_t HEADER_BYTES = 512;
constexpr std::size_t ENTRY_BYTES = 128;
constexpr std::size_t MINI_SECTOR_BYTES = 64;
// These locations fill the header from 0x4C to its end: 76 + 109 * 4 = 512.
constexpr std::size_t HEADER_FAT_SECTORS = 109;
constexpr std::uint32_t LAST_REGULAR_SECTOR = 0xFFFFFFFA;
constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
constexpr std::uint8_t STREAM_ENTRY = 2;
constexpr std::uint8_t ROOT_ENTRY = 5;

[[noreturn]] void damaged(const std::string& what) {
    throw WorkbookError("the workbook is damaged: " + what);
}

// Folds only the letters a to z, so "WORKBOOK" matches "Workbook", but accented letters must match
// exactly.
char16_t folded(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool same_name(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (folded(a[i]) != folded(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// The order matters: the table needs the sector size and count from the header, and the directory
// is found by following a chain in the table.
CompoundFile::CompoundFile(std::string_view bytes) : m_bytes(bytes) {
    read_header();
    read_allocation_table();
    read_directory();
}

void CompoundFile::read_header() {
    // The length is tested first, so the fixed header offsets read below lie inside the data.
    if (m_bytes.size() < HEADER_BYTES || m_bytes.substr(0, SIGNATURE.size()) != SIGNATURE) {
        throw WorkbookError("not a legacy Excel workbook");
    }
    const std::uint16_t sector_shift = u16_at(m_bytes, 0x1E);
    if (sector_shift != 9 && sector_shift != 12) {
        damaged("sector size");
    }
    if (u16_at(m_bytes, 0x20) != 6) {
        damaged("mini sector size");
    }
    // A file of 1600 bytes with 512-byte sectors has (1600 - 1) / 512 = 3 sectors, the last one 64
    // bytes long. The -1 keeps a file of exactly 1536 bytes at 2.
    m_sector_size = std::size_t{1} << sector_shift;
    // Sector n starts at (n + 1) * sector size; a last sector may be cut short.
    m_sector_count = m_bytes.size() <= m_sector_size ? 0 : (m_bytes.size() - 1) / m_sector_size;
    m_directory_start = u32_at(m_bytes, 0x30);
    m_mini_cutoff = u32_at(m_bytes, 0x38);
    m_mini_table_start = u32_at(m_bytes, 0x3C);
    if (m_mini_cutoff != 4096) {
        damaged("mini stream cutoff");
    }
}

// substr() stops at the end of the data, so the last sector may come back shorter than the others.
std::string_view CompoundFile::sector(std::uint32_t index) const {
    if (index >= m_sector_count) {
        damaged("a sector beyond the end of the file");
    }
    const std::size_t offset = (std::size_t{index} + 1) * m_sector_size;
    return m_bytes.substr(offset, m_sector_size);
}

std::vector<std::uint32_t> CompoundFile::words(std::string_view bytes) const {
    std::vector<std::uint32_t> result(bytes.size() / 4);
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = u32_at(bytes, i * 4);
    }
    return result;
}

void CompoundFile::read_allocation_table() {
    const std::uint32_t fat_sectors = u32_at(m_bytes, 0x2C);
    if (fat_sectors > m_sector_count) {
        damaged("more allocation sectors than the file holds");
    }
    std::vector<std::uint32_t> locations;
    for (std::size_t i = 0; i < HEADER_FAT_SECTORS && locations.size() < fat_sectors; ++i) {
        locations.push_back(u32_at(m_bytes, 0x4C + i * 4));
    }
    // The rest of the list is in a chain of its own sectors, each ending with the next one's number.
    std::uint32_t next = u32_at(m_bytes, 0x44);
    // A list visiting more sectors than the file has must be going in circles, so this count ends
    // the loop.
    std::size_t visited = 0;
    while (locations.size() < fat_sectors) {
        if (next > LAST_REGULAR_SECTOR || ++visited > m_sector_count) {
            damaged("the list of allocation sectors");
        }
        const std::vector<std::uint32_t> entries = words(sector(next));
        // The last word is the link, not a location: a 512-byte sector holds 127 locations and one
        // link.
        for (std::size_t i = 0; i + 1 < entries.size() && locations.size() < fat_sectors; ++i) {
            locations.push_back(entries[i]);
        }
        next = entries.back();
    }
    m_fat.reserve(locations.size() * (m_sector_size / 4));
    // The sectors are joined in list order, because a position in m_fat is a sector number: with
    // 512-byte sectors, sector 300 is entry 44 of the third one.
    for (const std::uint32_t location : locations) {
        const std::vector<std::uint32_t> entries = words(sector(location));
        m_fat.insert(m_fat.end(), entries.begin(), entries.end());
    }
}

// Each table entry names the next sector: with start 3, table[3] = 7 and table[7] = END_OF_CHAIN
// the result is 3, 7. A start of END_OF_CHAIN gives an empty chain.
std::vector<std::uint32_t> CompoundFile::chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                               std::size_t limit) const {
    std::vector<std::uint32_t> result;
    for (std::uint32_t at = start; at != END_OF_CHAIN;) {
        // The range test must come before table[at] is read. The limit stops a chain that loops.
        if (at >= table.size() || at > LAST_REGULAR_SECTOR || result.size() >= limit) {
            damaged("a sector chain leaves the file or loops");
        }
        result.push_back(at);
        at = table[at];
    }
    return result;
}

std::string CompoundFile::sectors(const std::vector<std::uint32_t>& chain) const {
    std::string bytes;
    bytes.reserve(chain.size() * m_sector_size);
    for (const std::uint32_t index : chain) {
        bytes += sector(index);
    }
    return bytes;
}

void CompoundFile::read_directory() {
    const std::string directory = sectors(chain(m_directory_start, m_fat, m_sector_count));
    for (std::size_t offset = 0; offset + ENTRY_BYTES <= directory.size(); offset += ENTRY_BYTES) {
        const std::string_view raw = std::string_view(directory).substr(offset, ENTRY_BYTES);
        Entry entry;
        // The length is in bytes and is capped at the 64 bytes of the name field. A terminating
        // zero may be counted in it, so the loop also stops there: "Workbook" with its zero takes
        // 18 bytes and yields 8 characters.
        const std::size_t name_bytes = std::min<std::size_t>(u16_at(raw, 0x40), 64);
        for (std::size_t i = 0; i + 1 < name_bytes; i += 2) {
            const char16_t c = u16_at(raw, i);
            if (c == 0) {
                break;
            }
            entry.name.push_back(c);
        }
        entry.type = static_cast<std::uint8_t>(raw[0x42]);
        entry.start = u32_at(raw, 0x74);
        // Version 3 files may leave garbage in the size's high half; no stream is larger than
        // the file anyway.
        entry.size = m_sector_size == 512 ? u32_at(raw, 0x78)
                                          : (std::uint64_t{u32_at(raw, 0x7C)} << 32 | u32_at(raw, 0x78));
        if ((entry.type == STREAM_ENTRY || entry.type == ROOT_ENTRY) && entry.size > m_bytes.size()) {
            damaged("a stream larger than the file");
        }
        m_entries.push_back(std::move(entry));
    }
    // stream() relies on the first entry being the root, as the mini stream is reached through it.
    if (m_entries.empty() || m_entries.front().type != ROOT_ENTRY) {
        damaged("no root entry");
    }
}

// Searches the entries in file order, without regard to their place in the storage tree, so the
// first stream of that name wins.
const CompoundFile::Entry* CompoundFile::find(std::u16string_view name) const {
    for (const Entry& entry : m_entries) {
        if (entry.type == STREAM_ENTRY && same_name(entry.name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

bool CompoundFile::has_stream(std::u16string_view name) const {
    return find(name) != nullptr;
}

// A missing stream and an empty one both give an empty string; has_stream() tells them apart.
std::string CompoundFile::stream(std::u16string_view name) const {
    const Entry* entry = find(name);
    if (entry == nullptr) {
        return {};
    }
    const auto size = static_cast<std::size_t>(entry->size);
    std::string bytes;
    // With the cutoff at 4096, a stream of 4096 bytes lies in regular sectors and one of 4095 in
    // the mini stream.
    if (size >= m_mini_cutoff) {
        bytes = sectors(chain(entry->start, m_fat, m_sector_count));
    } else {
        // Small streams live in 64-byte sectors of the mini stream, which the root entry holds.
        const Entry& root = m_entries.front();
        const std::string mini_stream = sectors(chain(root.start, m_fat, m_sector_count));
        // The mini table is stored in regular sectors, but its entries number 64-byte pieces of
        // the mini stream: piece 10 starts at byte 640.
        const std::vector<std::uint32_t> mini_table =
            words(sectors(chain(m_mini_table_start, m_fat, m_sector_count)));
        for (const std::uint32_t index :
             chain(entry->start, mini_table, m_bytes.size() / MINI_SECTOR_BYTES + 1)) {
            const std::size_t offset = std::size_t{index} * MINI_SECTOR_BYTES;
            if (offset + MINI_SECTOR_BYTES > mini_stream.size()) {
                damaged("a mini sector beyond the mini stream");
            }
            bytes.append(mini_stream, offset, MINI_SECTOR_BYTES);
        }
    }
    // Checked before the resize, which would otherwise fill the missing part with zero bytes.
    if (bytes.size() < size) {
        damaged("a stream shorter than its size");
    }
    // Chains deliver whole sectors, so the rest is cut off: a 1000-byte stream arrives as 16 * 64
    // = 1024 bytes.
    bytes.resize(size);
    return bytes;
}

} // namespace taldor
