/*
 * Reads whole files and replaces them so that an interrupted write does not leave a partial file
 * under the final name. A write goes through a C file handle, because the sync needs its
 * descriptor, into a temporary neighbour that is closed before the rename; the folder is synced
 * last. Reading reports failure as an empty optional, writing as StorageError.
 */
#include "local_storage.h"

#include "common/file_sync.h"
#include "errors.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace taldor::tuf {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::FILE* open_for_writing(const std::filesystem::path& path) {
#if defined(_WIN32)
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

int descriptor_of(std::FILE* file) {
#if defined(_WIN32)
    return _fileno(file);
#else
    return fileno(file);
#endif
}

// Writes every byte to a new file and has the system put it on the disk; false when any step
// fails (a full disk shows in the write, the flush, the sync or the close).
bool write_synced(const std::filesystem::path& path, const std::string& bytes) {
    FileHandle file(open_for_writing(path));
    if (!file) {
        return false;
    }
    // The flush must come before the sync: bytes still in the C library's buffer have not reached
    // the system, so a sync alone would miss them.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fflush(file.get()) != 0 || !sync_file_data(descriptor_of(file.get())).empty()) {
        return false;
    }
    // release() gives up the pointer so that FileCloser does not close it a second time, and the
    // result of the close can still count as a failure.
    return std::fclose(file.release()) == 0;
}

} // namespace

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

void write_file_atomically(const std::filesystem::path& path, const std::string& bytes) {
    std::error_code error;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
    }
    std::filesystem::path temporary = path;
    // The suffix is added to the full name, so root.json becomes root.json.part; staying in the
    // same folder lets the rename replace the file in one step.
    temporary += ".part";
    if (!write_synced(temporary, bytes)) {
        std::filesystem::remove(temporary, error);
        throw StorageError("cannot write " + path.string());
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw StorageError("cannot replace " + path.string());
    }
    sync_folder(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
}

} // namespace taldor::tuf
