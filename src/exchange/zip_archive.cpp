/*
 * Reads named parts out of a zip archive through libzip while limiting how much data they may
 * unpack to. The archive owns the libzip handle and one budget of bytes shared by its parts; a
 * part owns its open entry and points back to the archive. A name normally goes through find to
 * get its stored spelling, then to open, which checks the declared sizes, and then to repeated
 * reads, which count the real bytes. Since each read draws on the archive's budget, the archive
 * must outlive the parts it opened.
 */
#include "zip_archive.h"

#include "exchange/sheet_table.h"

#include <QFile>
#include <zip.h>

namespace taldor {

namespace {

std::string zip_error_text(zip_error_t* error) {
    return zip_error_strerror(error);
}

zip_t* open_zip(const QString& path) {
    zip_error_t error;
    zip_error_init(&error);
#ifdef Q_OS_WIN
    // Windows takes the path as UTF-16, so names outside the system code page open too. The length
    // of -1 means up to the end of the file.
    zip_source_t* source =
        zip_source_win32w_create(reinterpret_cast<const wchar_t*>(path.utf16()), 0, -1, &error);
#else
    zip_source_t* source = zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, &error);
#endif
    zip_t* archive = nullptr;
    if (source != nullptr) {
        // On success the archive takes over the source; on failure the source is still ours and
        // has to be freed here.
        archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (archive == nullptr) {
            zip_source_free(source);
        }
    }
    if (archive == nullptr) {
        // The text belongs to the error object, so it is copied before zip_error_fini releases it.
        std::string text = zip_error_text(&error);
        zip_error_fini(&error);
        throw WorkbookError("not a readable zip archive: " + text);
    }
    zip_error_fini(&error);
    return archive;
}

// WorkbookError when a large part unpacks to far more than it packs into, as a zip bomb does.
void check_packing_ratio(std::uint64_t unpacked, std::uint64_t packed, const std::string& name) {
    // Dividing the unpacked size avoids the overflow that multiplying the packed size could cause.
    // With 100000 packed bytes, 20000000 unpacked give 100000 and pass, while 20000200 give 100001
    // and are refused.
    if (unpacked > PACKING_RATIO_FROM_BYTES && unpacked / MAX_PACKING_RATIO > packed) {
        throw WorkbookError("the part " + name + " unpacks to more than " +
                            std::to_string(MAX_PACKING_RATIO) + " times its packed size of " +
                            std::to_string(packed) + " bytes, as a zip bomb does");
    }
}

} // namespace

ZipArchive::ZipArchive(const QString& path, std::uint64_t max_inflated_bytes)
    : m_zip(open_zip(path)), m_budget(max_inflated_bytes) {}

ZipArchive::~ZipArchive() {
    // Closes the archive without writing anything back.
    zip_discard(m_zip);
}

std::string ZipArchive::find(const std::string& name) const {
    zip_int64_t index = zip_name_locate(m_zip, name.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0) {
        index = zip_name_locate(m_zip, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    }
    if (index < 0) {
        return {};
    }
    const char* stored = zip_get_name(m_zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    return stored != nullptr ? std::string(stored) : std::string();
}

ZipPart ZipArchive::open(const std::string& name) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_zip, name.c_str(), 0, &stat) != 0) {
        throw WorkbookError("the workbook has no part " + name);
    }
    // Compares with what is left of the budget, not with its starting value. Nothing is deducted
    // here; only bytes really read are.
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > m_budget) {
        throw WorkbookError("the part " + name + " declares " + std::to_string(stat.size) +
                            " bytes, more than a workbook may hold");
    }
    // An unknown packed size counts as 0, so such a part is refused as soon as it passes
    // PACKING_RATIO_FROM_BYTES.
    const std::uint64_t packed_size = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
    if ((stat.valid & ZIP_STAT_SIZE) != 0) {
        check_packing_ratio(stat.size, packed_size, name);
    }
    zip_file_t* file = zip_fopen(m_zip, name.c_str(), 0);
    if (file == nullptr) {
        throw WorkbookError("cannot open the part " + name + ": " + zip_strerror(m_zip));
    }
    const std::uint64_t declared_size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : m_budget;
    return ZipPart(*this, file, name, declared_size, packed_size);
}

// A missing part and an empty one both give an empty string; a caller that must tell them apart
// uses find.
std::string ZipArchive::read_all(const std::string& name) {
    const std::string stored = find(name);
    if (stored.empty()) {
        return {};
    }
    ZipPart part = open(stored);
    std::string bytes;
    constexpr std::size_t CHUNK = std::size_t{1} << 16;
    for (;;) {
        const std::size_t old_size = bytes.size();
        // Grows the string by a whole chunk, reads straight into it and trims it to what arrived,
        // so short reads leave no gap. Only a read of 0 ends the loop.
        bytes.resize(old_size + CHUNK);
        const std::size_t got = part.read(bytes.data() + old_size, CHUNK);
        bytes.resize(old_size + got);
        if (got == 0) {
            return bytes;
        }
    }
}

void ZipArchive::spend(std::size_t bytes, const std::string& name) {
    // Checked before subtracting, because the unsigned budget would otherwise wrap round to a huge
    // value. Spending exactly the rest is allowed.
    if (bytes > m_budget) {
        throw WorkbookError("the part " + name + " unpacks to more than a workbook may hold");
    }
    m_budget -= bytes;
}

ZipPart::ZipPart(ZipArchive& archive, zip_file* file, std::string name, std::uint64_t declared_size,
                 std::uint64_t packed_size)
    : m_archive(&archive), m_file(file), m_name(std::move(name)), m_declared_size(declared_size),
      m_packed_size(packed_size) {}

ZipPart::ZipPart(ZipPart&& other) noexcept
    : m_archive(other.m_archive), m_file(other.m_file), m_name(std::move(other.m_name)),
      m_declared_size(other.m_declared_size), m_packed_size(other.m_packed_size),
      m_unpacked(other.m_unpacked) {
    // Leaves a single owner of the entry, so it is closed once.
    other.m_file = nullptr;
}

ZipPart::~ZipPart() {
    if (m_file != nullptr) {
        zip_fclose(m_file);
    }
}

std::size_t ZipPart::read(char* buffer, std::size_t size) {
    const zip_int64_t got = zip_fread(m_file, buffer, size);
    if (got < 0) {
        throw WorkbookError("cannot read the part " + m_name + ": " + zip_file_strerror(m_file));
    }
    // The running total is tested after each read, so the bytes are already in the buffer when an
    // error is thrown.
    m_unpacked += static_cast<std::uint64_t>(got);
    check_packing_ratio(m_unpacked, m_packed_size, m_name);
    m_archive->spend(static_cast<std::size_t>(got), m_name);
    return static_cast<std::size_t>(got);
}

} // namespace taldor
