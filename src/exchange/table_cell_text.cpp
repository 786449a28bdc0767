/*
 * One overload measures a table file's JSON value against the cell limit, the other words the
 * error for its row and member.
 */
#include "exchange/table_cell_text.h"

#include "common/text_limits.h"

#include <nlohmann/json.hpp>

namespace taldor {

std::string table_cell_too_long(std::size_t row_number, std::string_view key) {
    return "row " + std::to_string(row_number) + ", \"" + std::string(key) + "\": " + text_too_long_message();
}

bool table_cell_too_long(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        return too_long_for_cell(value.get_ref<const std::string&>());
    }
    // Dumped without indentation; the replace handler keeps broken UTF-8 from throwing. Numbers,
    // truth values and null are not measured.
    if (value.is_structured()) {
        return too_long_for_cell(
            value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
    return false;
}

} // namespace taldor
