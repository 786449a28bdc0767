#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace taldor {

// The longest text a cell may hold, in UTF-16 code units: the limit of the spreadsheet programs
// the shop's files come from. Longer texts in imported files are refused, not cut.
inline constexpr std::size_t MAX_CELL_TEXT_LENGTH = 32767;

// The length of UTF-8 text in UTF-16 code units (as QString counts): every byte that starts a
// character counts one, a four-byte character two. Broken sequences count as they come.
inline std::size_t utf16_length(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80 ? 1 : 0;
        units += byte >= 0xF0 ? 1 : 0;
    }
    return units;
}

// Whether UTF-8 text is longer than a cell may hold. A UTF-8 text never has more code units
// than bytes, so short texts are not counted.
inline bool too_long_for_cell(std::string_view utf8) {
    return utf8.size() > MAX_CELL_TEXT_LENGTH && utf16_length(utf8) > MAX_CELL_TEXT_LENGTH;
}

// "the text is longer than 32767 characters", the end of every such error.
inline std::string text_too_long_message() {
    return "the text is longer than " + std::to_string(MAX_CELL_TEXT_LENGTH) + " characters";
}

} // namespace taldor
