#pragma once

#include "fetcher.h"

#include <filesystem>
#include <map>

namespace taldor::tuf {

// Serves URLs from local folders: a URL that starts with one of the prefixes is read from that
// prefix's folder (the rest of the URL is the relative path). A missing file is "not found".
class FolderFetcher : public Fetcher {
public:
    explicit FolderFetcher(std::map<std::string, std::filesystem::path> folders);
    std::string fetch(const std::string& url, std::uint64_t max_length) override;

private:
    std::map<std::string, std::filesystem::path> m_folders;
};

} // namespace taldor::tuf
