/*
 * Reads a file below a root folder in two stages: the relative path is checked as text, then the
 * resolved locations of the root and the file are compared. A refusal at either stage, or a failed
 * read check after them, returns the untouched StaticFile, whose status is 404.
 */
#include "static_files.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kolvex {

namespace {

// An empty result means the path does not resolve, as when the file does not exist.
std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool safe_relative_path(const std::string& relative) {
    if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string::npos ||
        relative.find('\0') != std::string::npos) {
        return false;
    }
    std::istringstream pieces(relative);
    std::string piece;
    while (std::getline(pieces, piece, '/')) {
        // Only a whole piece counts, so a name like a..b passes.
        if (piece == "..") {
            return false;
        }
    }
    return true;
}

std::string content_type_of(const std::string& path) {
    const auto ends_with = [&path](const std::string& suffix) {
        return path.size() >= suffix.size() &&
               path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (ends_with(".json")) {
        return "application/json";
    }
    if (ends_with(".gz")) {
        return "application/gzip";
    }
    return "application/octet-stream";
}

} // namespace

StaticFile read_static_file(const std::string& root, const std::string& relative) {
    StaticFile file;
    if (!safe_relative_path(relative)) {
        return file;
    }
    const std::string real_root = real_path(root);
    const std::string real_file = real_path(root + "/" + relative);
    // The added slash keeps the match to whole folder names: with the root /srv/repo, /srv/repo2/a
    // is refused.
    if (real_root.empty() || real_file.empty() ||
        real_file.compare(0, real_root.size() + 1, real_root + "/") != 0) {
        return file;
    }
    struct stat info {};
    // Checked before opening, since opening a FIFO could block.
    if (stat(real_file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return file;
    }
    std::ifstream in(real_file, std::ios::binary);
    if (!in) {
        return file;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    file.status = 200;
    file.content = bytes.str();
    file.content_type = content_type_of(real_file);
    return file;
}

} // namespace kolvex
