// The stored text form of the grid's column layout.
#include "product_table/column_state.h"

#include <nlohmann/json.hpp>
#include <string>

namespace taldor {

namespace {

// Appends the value to out, calling itself for members and elements so that the whole tree lands
// in one string. Containers are written by hand because dump() gives either no blanks or indented
// lines: {"a":[1,2]} becomes {"a": [1, 2]}.
void write_spaced(const nlohmann::ordered_json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            // Dumping the key as a JSON string adds the quotes and escapes quotes and backslashes
            // inside it.
            out += nlohmann::ordered_json(key).dump();
            out += ": ";
            write_spaced(member, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out += ", ";
            }
            first = false;
            write_spaced(element, out);
        }
        out += ']';
    } else {
        out += value.dump();
    }
}

} // namespace

QString column_state_text(const nlohmann::ordered_json& state) {
    std::string out;
    write_spaced(state, out);
    return QString::fromStdString(out);
}

} // namespace taldor
