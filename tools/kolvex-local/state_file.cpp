/*
 * Loads the state as parsed JSON and saves it by writing a neighbouring .tmp file that then takes
 * the real name.
 */
#include "state_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kolvex {

std::optional<Json> load_state_file(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    // Leaves error untouched, which is how a caller tells a file that did not open from one with
    // bad content.
    if (!in) {
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    Json state = Json::parse(text.str(), nullptr, false);
    if (state.is_discarded() || !state.is_object()) {
        error = "The state file " + path + " is not a JSON object";
        return std::nullopt;
    }
    return state;
}

bool save_state_file(const std::string& path, const Json& state, std::string& error) {
    const std::string temporary = path + ".tmp";
    {
        // The block closes the stream before the rename. Invalid UTF-8 is replaced, as dump()
        // would otherwise throw.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << state.dump(1, '\t', false, Json::error_handler_t::replace) << '\n';
        if (!out.flush()) {
            error = "Cannot write " + temporary;
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "Cannot replace " + path;
        return false;
    }
    return true;
}

} // namespace kolvex
