/*
 * Appends JSON strings, doubles and integers to a byte buffer without building a JSON document.
 * Strings are converted from UTF-16 to UTF-8 in one pass, and a lone surrogate makes
 * append_json_string drop its partial output and hand the whole text to the JSON library. Doubles
 * are split into digits and exponent and laid out anew, with append_json_int writing the exponent.
 */
#include "exchange/json_text.h"

#include <QString>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace taldor {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Expects a unit below 0x80; append_json_string sends quotes, backslashes and control characters
// here.
void append_escaped_ascii(std::string& out, char16_t unit) {
    switch (unit) {
    case u'"':
        out += "\\\"";
        return;
    case u'\\':
        out += "\\\\";
        return;
    case u'\b':
        out += "\\b";
        return;
    case u'\f':
        out += "\\f";
        return;
    case u'\n':
        out += "\\n";
        return;
    case u'\r':
        out += "\\r";
        return;
    case u'\t':
        out += "\\t";
        return;
    default:
        break;
    }
    if (unit < 0x20) {
        const char escape[] = {'\\', 'u', '0', '0', HEX_DIGITS[unit >> 4], HEX_DIGITS[unit & 0xF]};
        out.append(escape, sizeof escape);
    } else {
        out += static_cast<char>(unit);
    }
}

// Expects a code point of 0x80 or more, as ASCII is written by the caller. The branches write the
// lead byte and the middle bytes, and the last line adds the final six bits: U+20AC becomes E2 82
// AC.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (code_point & 0x3F));
}

// Text with a lone surrogate: Qt's UTF-8 conversion, then the JSON library's escaping, which
// replaces whatever is not valid UTF-8.
void append_json_string_slowly(std::string& out, QStringView text) {
    using Json = nlohmann::ordered_json;
    // The result of dump already carries the surrounding quotes.
    out += Json(text.toUtf8().toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

void append_json_string(std::string& out, QStringView text) {
    // Remembered so that the slow path can cut off the opening quote and everything written after
    // it, leaving the buffer's earlier content in place.
    const std::size_t start = out.size();
    out += '"';
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                out += static_cast<char>(unit);
            } else {
                append_escaped_ascii(out, unit);
            }
        } else if (!is_high_surrogate(unit) && !is_low_surrogate(unit)) {
            append_utf8(out, unit);
        } else if (is_high_surrogate(unit) && i + 1 < size && is_low_surrogate(text[i + 1].unicode())) {
            // The increment consumes the low half, so the loop does not meet it again as a lone
            // surrogate. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char16_t low = text[++i].unicode();
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
        } else {
            out.resize(start);
            append_json_string_slowly(out, text);
            return;
        }
    }
    out += '"';
}

void append_json_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Shortest digits in scientific form, "-d.ddde+XX", then laid out like the other writers.
    char buffer[32];
    const char* const end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const char* cursor = buffer;
    // Negative zero arrives as "-0e+00", so its sign is kept and the result is "-0.0".
    if (*cursor == '-') {
        out += '-';
        ++cursor;
    }
    // The shortest form of a double has at most 17 significant digits, so 20 places are enough.
    char digits[20];
    int digit_count = 0;
    while (*cursor != 'e') {
        if (*cursor != '.') {
            digits[digit_count++] = *cursor;
        }
        ++cursor;
    }
    ++cursor; // 'e'
    const bool negative_exponent = *cursor == '-';
    // Skipped by hand because from_chars does not accept a plus sign.
    ++cursor; // the exponent's sign, always written
    int exponent = 0;
    std::from_chars(cursor, end, exponent);
    if (negative_exponent) {
        exponent = -exponent;
    }
    // For 1234.5 the buffer holds "1.2345e+03": the digits are 12345, the exponent is 3 and the
    // point is 4, which gives "1234.5" in the last branch.
    const int point = exponent + 1; // digits before the decimal point
    // The limits of plain notation: 0.0001 has point -3 and stays "0.0001", 0.00001 has point -4
    // and becomes "1e-05"; 1e15 has point 16 and is written out, 1e16 has point 17 and becomes
    // "1e+16".
    if (point <= -4 || point > 16) {
        out += digits[0];
        if (digit_count > 1) {
            out += '.';
            out.append(digits + 1, static_cast<std::size_t>(digit_count - 1));
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        // The exponent has at least two digits, hence the padding zero.
        if (magnitude < 10) {
            out += '0';
        }
        append_json_int(out, magnitude);
    } else if (point <= 0) {
        out += "0.";
        // Zeros between the point and the first digit: 0.05 has point -1, so one zero precedes the
        // 5.
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits, static_cast<std::size_t>(digit_count));
    } else if (point >= digit_count) {
        out.append(digits, static_cast<std::size_t>(digit_count));
        // Fills up to the units place: 1200 has digits 12 and point 4, so two zeros follow and the
        // text is "1200.0".
        out.append(static_cast<std::size_t>(point - digit_count), '0');
        out += ".0";
    } else {
        out.append(digits, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits + point, static_cast<std::size_t>(digit_count - point));
    }
}

void append_json_int(std::string& out, long long value) {
    char buffer[24];
    const char* const end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

} // namespace taldor
