/*
 * Tests a zip archive held in memory by reading each entry to its end. The archive is opened with
 * libzip's consistency checks, then the entries are taken in order until one fails. While an entry
 * is read, only its first and last bytes are kept, which is enough to compare the root element of
 * an XML part with the tag that closes the text.
 */
#include "exchange/zip_parts_check.h"

#include <memory>
#include <string>
#include <zip.h>

namespace taldor {

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// The name of the first element of an XML text, or empty text when there is none.
std::string root_name(const std::string& head) {
    // Skips declarations, comments and processing instructions, which start with <? or <!. From
    // <?xml version="1.0"?><worksheet xmlns="..."> it returns worksheet. A name that runs to the
    // end of the text without a delimiter gives empty text, as it may be cut off.
    std::size_t at = 0;
    while ((at = head.find('<', at)) != std::string::npos) {
        const char next = at + 1 < head.size() ? head[at + 1] : '\0';
        if (next != '?' && next != '!') {
            const std::size_t end = head.find_first_of(" \t\r\n/>", at + 1);
            return end == std::string::npos ? std::string() : head.substr(at + 1, end - at - 1);
        }
        // Steps past this bracket; otherwise find would return it again without end.
        ++at;
    }
    return {};
}

// The tail is taken by value because trailing blanks and line ends are cut from it before
// comparing. The name keeps its prefix, so a root x:worksheet needs </x:worksheet>. A root written
// as <name/> has no closing tag, hence the second accepted ending.
bool ends_with_closing_tag(const std::string& head, std::string tail) {
    const std::string name = root_name(head);
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) {
        tail.pop_back();
    }
    if (name.empty()) {
        return false;
    }
    const std::string closing = "</" + name + ">";
    const bool self_closed = tail.size() >= 2 && tail.compare(tail.size() - 2, 2, "/>") == 0;
    return (tail.size() >= closing.size() &&
            tail.compare(tail.size() - closing.size(), closing.size(), closing) == 0) ||
           self_closed;
}

bool is_xml_part(const std::string& name) {
    const auto ends_with = [&](const std::string& suffix) {
        return name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return ends_with(".xml") || ends_with(".rels");
}

// Reads the whole entry even when it is not XML, since libzip can compare the checksum only once
// it has reached the end of the data.
bool part_complete(zip_t* archive, zip_uint64_t index) {
    const char* name = zip_get_name(archive, index, 0);
    Entry entry(zip_fopen_index(archive, index, 0));
    if (name == nullptr || entry == nullptr) {
        return false;
    }
    constexpr std::size_t HEAD_SIZE = 512;
    constexpr std::size_t TAIL_SIZE = 256;
    std::string head;
    std::string tail;
    char buffer[1 << 16];
    zip_int64_t read = 0;
    while ((read = zip_fread(entry.get(), buffer, sizeof buffer)) > 0) {
        const auto size = static_cast<std::size_t>(read);
        if (head.size() < HEAD_SIZE) {
            head.append(buffer, std::min(size, HEAD_SIZE - head.size()));
        }
        // Keeps a sliding window over the end: after a full block the tail holds 256 bytes, and a
        // last block of 10 makes it 266, of which the first 10 are dropped. A closing tag split
        // between two blocks is thus still found whole.
        tail.append(buffer, size);
        if (tail.size() > TAIL_SIZE) {
            tail.erase(0, tail.size() - TAIL_SIZE);
        }
    }
    // A read error covers a checksum that does not match.
    return read == 0 && (!is_xml_part(name) || ends_with_closing_tag(head, tail));
}

} // namespace

bool zip_parts_complete(const QByteArray& archive_bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads from the caller's bytes, which must stay
    // unchanged until the archive is closed on return.
    zip_source_t* source = zip_source_buffer_create(
        archive_bytes.constData(), static_cast<zip_uint64_t>(archive_bytes.size()), 0, &error);
    zip_error_fini(&error);
    if (source == nullptr) {
        return false;
    }
    zip_error_init(&error);
    Archive archive(zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (archive == nullptr) {
        // A failed open does not take over the source.
        zip_source_free(source);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // An archive without entries counts as incomplete. The test also keeps a negative count from
    // becoming huge in the unsigned cast below.
    if (count <= 0) {
        return false;
    }
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        if (!part_complete(archive.get(), index)) {
            return false;
        }
    }
    return true;
}

} // namespace taldor
