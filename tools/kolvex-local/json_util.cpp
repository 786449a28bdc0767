/*
 * Converts loosely typed JSON values into numbers and texts, wraps results in the answer envelope
 * and supplies clock readings. The conversions report unusable input through an empty optional or
 * an empty text instead of throwing, so callers choose their own fallback or refusal. Numbers sent
 * as text go through trimmed first and must then be consumed to the last character.
 */
#include "json_util.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

namespace kolvex {

Json ok_envelope(Json result) {
    Json answer = Json::object();
    answer["ok"] = true;
    answer["result"] = std::move(result);
    return answer;
}

Json error_envelope(const std::string& error) {
    Json answer = Json::object();
    answer["ok"] = false;
    answer["error"] = error;
    return answer;
}

// Gives 3 for 3, 3.0 and " 3 ", and nothing for 3.5 or "3a".
std::optional<long long> as_integer(const Json& value) {
    if (value.is_number_integer()) {
        return value.get<long long>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The bound lies just below 2^53, up to which a double holds every whole number exactly;
        // it also keeps the cast within range.
        if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9.0e15) {
            return static_cast<long long>(number);
        }
        return std::nullopt;
    }
    if (value.is_string()) {
        const std::string text = trimmed(value.get<std::string>());
        long long number = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        // from_chars stops at the first character it cannot use, so the end pointer must be
        // compared to refuse "12a". A number too large for long long sets ec and is refused too.
        if (!text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size()) {
            return number;
        }
    }
    return std::nullopt;
}

std::optional<double> as_number(const Json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (value.is_string()) {
        const std::string text = trimmed(value.get<std::string>());
        double number = 0.0;
        // from_chars ignores the locale, so "1.5" is read and "1,5" is refused. It also accepts
        // "inf" and "nan", which the isfinite test turns away.
        const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        if (!text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size() &&
            std::isfinite(number)) {
            return number;
        }
    }
    return std::nullopt;
}

// Booleans, null, arrays and objects give an empty text as well, so a caller cannot tell them from
// a missing member.
std::string text_member(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) {
        return {};
    }
    const Json& value = object[key];
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_integer()) {
        return std::to_string(value.get<long long>());
    }
    if (value.is_number()) {
        return value.dump();
    }
    return {};
}

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    // The cast is needed because isspace is undefined for negative char values, which UTF-8 bytes
    // can be.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string lowered_ascii(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

long long unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string iso_utc_now() {
    // Seconds and milliseconds come from one clock reading, so they belong to the same moment.
    const auto now = std::chrono::system_clock::now();
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &parts);
    char full[48];
    std::snprintf(full, sizeof full, "%s.%03dZ", buffer, static_cast<int>(millis));
    return full;
}

} // namespace kolvex
