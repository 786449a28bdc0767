#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace taldor {

// JSON from outside (table files, the autosave, the service's answers, update metadata) may
// nest arrays and objects at most this deep. Every reader checks the text before its parser
// sees it, so no recursive code (copying, writing, destroying or turning a value into text)
// ever meets a value deep enough to exhaust the stack.
inline constexpr int MAX_JSON_DEPTH = 64;

// The offset of the first bracket that opens a level deeper than `limit`, or npos when the text
// stays within it. Brackets inside strings do not count. The text need not be valid JSON: the
// parser that reads it afterwards reports its other errors. Plain C++, one pass over the bytes.
inline std::size_t json_nesting_excess(std::string_view text, int limit = MAX_JSON_DEPTH) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    int depth = 0;
    for (const char* at = begin; at < end; ++at) {
        switch (*at) {
        case '"':
            // Skip to the closing quote: one not preceded by an odd number of backslashes.
            for (;;) {
                const auto* quote = static_cast<const char*>(
                    std::memchr(at + 1, '"', static_cast<std::size_t>(end - at - 1)));
                if (quote == nullptr) {
                    return std::string_view::npos;
                }
                std::size_t backslashes = 0;
                while (quote - backslashes - 1 > at &&
                       quote[-static_cast<std::ptrdiff_t>(backslashes) - 1] == '\\') {
                    ++backslashes;
                }
                at = quote;
                if (backslashes % 2 == 0) {
                    break;
                }
            }
            break;
        case '[':
        case '{':
            if (++depth > limit) {
                return static_cast<std::size_t>(at - begin);
            }
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return std::string_view::npos;
}

// The error text for JSON nested deeper than `limit`, or empty when it stays within it.
inline std::string json_nesting_error(std::string_view text, int limit = MAX_JSON_DEPTH) {
    const std::size_t excess = json_nesting_excess(text, limit);
    if (excess == std::string_view::npos) {
        return {};
    }
    return "JSON nested deeper than " + std::to_string(limit) + " levels (at byte " + std::to_string(excess) +
           ")";
}

} // namespace taldor
