/*
 * Serves URLs from local folders: the first matching prefix picks the folder and the rest of the
 * URL is the path within it, read whole once it passes the path and size tests.
 */
#include "folder_fetcher.h"

#include "errors.h"
#include "local_storage.h"

namespace taldor::tuf {

FolderFetcher::FolderFetcher(std::map<std::string, std::filesystem::path> folders)
    : m_folders(std::move(folders)) {}

std::string FolderFetcher::fetch(const std::string& url, std::uint64_t max_length) {
    // Map order tries a shorter prefix before a longer one that begins with it, and the first
    // match decides without trying the others.
    for (const auto& [prefix, folder] : m_folders) {
        if (url.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::filesystem::path relative(url.substr(prefix.size()));
        // Joining an absolute path would replace `folder`, and a ".." part could climb out of it;
        // "a/../b" is refused too, although it stays inside.
        bool inside = !relative.has_root_path();
        for (const auto& part : relative) {
            inside = inside && part != "..";
        }
        if (!inside) {
            throw DownloadError(DownloadFailure::Other, url + " leaves its folder");
        }
        const std::filesystem::path file = folder / relative;
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            throw DownloadError(DownloadFailure::NotFound, url + " was not found");
        }
        if (std::filesystem::file_size(file, error) > max_length) {
            throw DownloadError(DownloadFailure::TooLong,
                                url + " is longer than " + std::to_string(max_length) + " bytes");
        }
        const auto bytes = read_file(file);
        if (!bytes) {
            throw DownloadError(DownloadFailure::Other, url + " could not be read");
        }
        return *bytes;
    }
    throw DownloadError(DownloadFailure::Other, url + " is outside the served folders");
}

} // namespace taldor::tuf
