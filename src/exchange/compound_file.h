#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace taldor {

// A compound file (the container of legacy workbooks) read from its bytes, with every size and
// sector chain checked against the file: a chain leaves the file, loops, or a stream claims more
// than the file holds, and a WorkbookError says so. Only what is needed to take one stream out.
class CompoundFile {
public:
    explicit CompoundFile(std::string_view bytes);

    // The bytes of the stream named `name` (compared without case) in any storage; empty when
    // there is none.
    std::string stream(std::u16string_view name) const;
    bool has_stream(std::u16string_view name) const;

private:
    struct Entry {
        std::u16string name;
        std::uint8_t type = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    void read_header();
    void read_allocation_table();
    void read_directory();
    std::vector<std::uint32_t> chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                     std::size_t limit) const;
    std::string sectors(const std::vector<std::uint32_t>& chain) const;
    std::string_view sector(std::uint32_t index) const;
    std::vector<std::uint32_t> words(std::string_view bytes) const;
    const Entry* find(std::u16string_view name) const;

    std::string_view m_bytes;
    std::size_t m_sector_size = 512;
    std::size_t m_sector_count = 0;
    std::uint32_t m_directory_start = 0;
    std::uint32_t m_mini_table_start = 0;
    std::uint32_t m_mini_cutoff = 4096;
    std::vector<std::uint32_t> m_fat;
    std::vector<Entry> m_entries;
};

} // namespace taldor
