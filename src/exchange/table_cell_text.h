#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace taldor {

// A table file's cell may hold at most MAX_CELL_TEXT_LENGTH characters, as in a workbook. Both
// table file readers refuse a longer one with the same text, which names the row (the 1-based
// position among the file's row objects) and the member.

// `row 3, "name": the text is longer than 32767 characters`
std::string table_cell_too_long(std::size_t row_number, std::string_view key);

// Whether the text a known member's value gives its cell is too long: a text as it stands, a
// list or object as the JSON text the cell shows for it.
bool table_cell_too_long(const nlohmann::ordered_json& value);

} // namespace taldor
