#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct zip;
struct zip_file;

namespace taldor {

// The most bytes all parts read from one workbook may unpack to. The declared size of a part is
// checked before it is opened and the bytes are counted while it is read, so a zip bomb stops
// here instead of filling memory or running for minutes.
inline constexpr std::uint64_t MAX_INFLATED_BYTES = std::uint64_t{1} << 30;

// A part that unpacks to more than PACKING_RATIO_FROM_BYTES and more than MAX_PACKING_RATIO
// times its packed size is refused: the sheets of real workbooks pack about ten to one, a zip
// bomb a thousand to one. The declared size is checked before the part is opened, the bytes
// are counted while it is read, so a false declaration stops there too.
inline constexpr std::uint64_t MAX_PACKING_RATIO = 200;
inline constexpr std::uint64_t PACKING_RATIO_FROM_BYTES = std::uint64_t{16} << 20;

class ZipArchive;

// One part of the archive, open for reading in order.
class ZipPart {
public:
    ZipPart(ZipPart&& other) noexcept;
    ZipPart& operator=(ZipPart&&) = delete;
    ~ZipPart();
    // Fills up to `size` bytes; 0 at the end of the part. WorkbookError on a read error, when the
    // part unpacks to too many times its packed size, or when the archive's budget of unpacked
    // bytes is spent.
    std::size_t read(char* buffer, std::size_t size);
    // The size the archive declares the part unpacks to (reading stops at the budget anyway).
    std::uint64_t declared_size() const { return m_declared_size; }

private:
    friend class ZipArchive;
    ZipPart(ZipArchive& archive, zip_file* file, std::string name, std::uint64_t declared_size,
            std::uint64_t packed_size);

    ZipArchive* m_archive;
    zip_file* m_file;
    std::string m_name;
    std::uint64_t m_declared_size;
    std::uint64_t m_packed_size;
    std::uint64_t m_unpacked = 0;
};

// A zip archive opened read-only; every error is a WorkbookError.
class ZipArchive {
public:
    explicit ZipArchive(const QString& path, std::uint64_t max_inflated_bytes = MAX_INFLATED_BYTES);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    // The stored name of the part `name` (exact match first, then ignoring case), or empty.
    std::string find(const std::string& name) const;
    // Opens the part `name`, which must exist.
    ZipPart open(const std::string& name);
    // The whole part `name` (empty when the archive has none), within the budget.
    std::string read_all(const std::string& name);

private:
    friend class ZipPart;
    void spend(std::size_t bytes, const std::string& name);

    zip* m_zip = nullptr;
    std::uint64_t m_budget;
};

} // namespace taldor
