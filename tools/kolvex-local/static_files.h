#pragma once

#include <string>

namespace kolvex {

// A file under a folder served read-only, as a static update repository is.
struct StaticFile {
    int status = 404; // 200 with the content, 404 when refused or missing
    std::string content;
    std::string content_type;
};

// The file at `relative` (the part of the URL path after the mount point) under `root`. Refused
// with 404: an empty or absolute path, "..", backslashes, NUL, anything that is not a regular
// file, and any path whose real location (symbolic links resolved) is outside `root`.
StaticFile read_static_file(const std::string& root, const std::string& relative);

} // namespace kolvex
