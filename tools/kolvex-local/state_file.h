#pragma once

#include "json_util.h"

#include <optional>
#include <string>

namespace kolvex {

// Reads a state file; no value when it does not exist. Fails with an error text when it exists
// but is not a JSON object.
std::optional<Json> load_state_file(const std::string& path, std::string& error);
// Writes the state through a temporary file and a rename, so a reader never sees half a file.
bool save_state_file(const std::string& path, const Json& state, std::string& error);

} // namespace kolvex
