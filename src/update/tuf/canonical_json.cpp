/*
 * Turns a JSON value into one fixed byte sequence, so that the same data gives the same bytes to
 * sign or hash. encode_canonical starts append_value at depth 1, which appends to a single output
 * string and calls itself for array items and object members. Only containers are checked against
 * the depth limit, and a value the form cannot hold ends the whole encoding with a
 * RepositoryError.
 */
#include "canonical_json.h"

#include "common/json_nesting.h"
#include "errors.h"

#include <algorithm>
#include <vector>

namespace taldor::tuf {

namespace {

void append_string(std::string& out, const std::string& text) {
    out.push_back('"');
    // Control characters and line breaks go out raw, so the result need not parse as JSON again: a
    // newline stays one byte, while a double quote becomes two.
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

// A container at `depth` (1 for the outermost). Metadata never nests deep; a value that does is
// refused before the recursion could exhaust the stack.
void check_depth(int depth) {
    if (depth > MAX_JSON_DEPTH) {
        throw RepositoryError("canonical JSON nests deeper than " + std::to_string(MAX_JSON_DEPTH) +
                              " levels");
    }
}

// Where plain char is signed, byte 0xD0 would count as -48 and sort before 'a' (97); the casts
// make it 208, so Cyrillic keys follow ASCII ones.
bool byte_less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

void append_value(std::string& out, const nlohmann::json& value, int depth) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        out += "null";
        break;
    case nlohmann::json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case nlohmann::json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    // The parser stores non-negative numbers as unsigned, and those above the int64 range would be
    // changed by a signed read.
    case nlohmann::json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case nlohmann::json::value_t::string:
        append_string(out, value.get_ref<const std::string&>());
        break;
    case nlohmann::json::value_t::array: {
        check_depth(depth);
        out.push_back('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            append_value(out, item, depth + 1);
        }
        out.push_back(']');
        break;
    }
    case nlohmann::json::value_t::object: {
        check_depth(depth);
        // Pointers avoid copying keys and subtrees; they stay valid because `value` is not changed
        // during the walk.
        std::vector<std::pair<const std::string*, const nlohmann::json*>> members;
        members.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            members.emplace_back(&it.key(), &it.value());
        }
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return byte_less(*a.first, *b.first); });
        out.push_back('{');
        bool first = true;
        for (const auto& [key, item] : members) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            append_string(out, *key);
            out.push_back(':');
            append_value(out, *item, depth + 1);
        }
        out.push_back('}');
        break;
    }
    // 1.0 is refused as well, since the stored type decides and not whether the value is whole.
    case nlohmann::json::value_t::number_float:
        throw RepositoryError("canonical JSON has no floating-point numbers");
    default:
        throw RepositoryError("canonical JSON cannot hold binary values");
    }
}

} // namespace

std::string encode_canonical(const nlohmann::json& value) {
    std::string out;
    append_value(out, value, 1);
    return out;
}

} // namespace taldor::tuf
