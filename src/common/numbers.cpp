/*
 * Converts between numbers and text. std::to_chars and std::from_chars, which ignore the locale,
 * do the conversion, and the code around them adds layout, a grammar check and range rules.
 * fixed_text is the base of round_to_decimals and trimmed_fixed_text, shortest_text that of
 * shortest_qtext. The decimal readers all end in read_decimal, which treats overflow as its caller
 * asks. Text that is no number gives an empty optional, except in decimals_setting, which answers
 * 0.
 */
#include "numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace taldor {

namespace {

constexpr int MAX_FIXED_DECIMALS = 340; // enough for every double printed in fixed form

} // namespace

std::string fixed_text(double value, int decimals) {
    decimals = std::clamp(decimals, 0, MAX_FIXED_DECIMALS);
    if (!std::isfinite(value)) {
        return shortest_text(value);
    }
    // The largest double has 309 digits before the point, so 400 extra characters also hold the
    // sign and the point, and to_chars cannot run out of room.
    std::string buffer(static_cast<size_t>(decimals) + 400, '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    buffer.resize(static_cast<size_t>(result.ptr - buffer.data()));
    return buffer;
}

double round_to_decimals(double value, int decimals) {
    if (!std::isfinite(value)) {
        return value;
    }
    // Rounding through text works on the exact stored value instead of a product with a power of
    // ten, which would add an error of its own. 2.675 is stored slightly below that number, so two
    // decimals give 2.67. Negative `decimals` count as 0.
    const std::string text = fixed_text(value, std::max(decimals, 0));
    double rounded = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

std::string shortest_text(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Shortest digits in scientific form: "-d.ddde+XX".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    std::string sign;
    // The sign is taken off first so that the digit positions below start at the first digit;
    // negative zero keeps its sign and becomes "-0.0".
    if (!text.empty() && text.front() == '-') {
        sign = "-";
        text.remove_prefix(1);
    }
    const size_t e_pos = text.find('e');
    const std::string_view mantissa = text.substr(0, e_pos);
    int exponent = std::atoi(std::string(text.substr(e_pos + 1)).c_str());
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    const int point = exponent + 1; // position of the decimal point after the first digit
    // The plain form covers exponents from -4 to 15. 0.0001 has exponent -4, so point is -3 and it
    // stays "0.0001"; 0.00001 has point -4 and becomes "1e-05". 1e15 has point 16 and is written
    // out, 1e16 has point 17 and becomes "1e+16".
    if (point <= -4 || point > 16) {
        // exponent form: d[.ddd]e±XX with at least two exponent digits
        std::string out = sign;
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        std::string exp_digits = std::to_string(std::abs(exponent));
        if (exp_digits.size() < 2) {
            exp_digits.insert(0, "0");
        }
        out += exp_digits;
        return out;
    }
    std::string out = sign;
    // 0.05 has the digits "5" and point -1: "0.", one zero, then "5".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        // 1200 has the digits "12" and point 4, so two zeros fill it up to "1200.0"; whole numbers
        // keep ".0" in this form.
        out += digits;
        out.append(static_cast<size_t>(point) - digits.size(), '0');
        out += ".0";
    } else {
        // 12.5 has the digits "125" and point 2, which splits them into "12" and "5".
        out += digits.substr(0, static_cast<size_t>(point));
        out += '.';
        out += digits.substr(static_cast<size_t>(point));
    }
    return out;
}

QString shortest_qtext(double value) {
    return QString::fromStdString(shortest_text(value));
}

QString trimmed_fixed_text(double value, int decimals) {
    std::string text = fixed_text(value, decimals);
    // Without a point the zeros belong to the whole number: 100 with no decimals must stay "100",
    // while "2.50" becomes "2.5" and "3.00" becomes "3".
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return QString::fromStdString(text);
}

namespace {

// Trims blanks, checks the whole text against a decimal grammar, then converts it. With
// `overflow_to_infinity` a number too large for a double gives a signed infinity, otherwise
// nothing.
std::optional<double> read_decimal(std::string_view text, bool overflow_to_infinity) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Grammar check first: from_chars alone would accept "inf", "nan" and hex-less oddities.
    size_t i = 0;
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    size_t int_digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++int_digits;
    }
    size_t frac_digits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++frac_digits;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    if (int_digits + frac_digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        size_t exp_digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++exp_digits;
        }
        if (exp_digits == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    std::string_view body = text;
    // from_chars accepts a leading minus but no plus.
    if (body.front() == '+') {
        body.remove_prefix(1);
    }
    double value = 0.0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // underflow reads as zero, overflow is not a usable number
        const size_t e_pos = body.find_first_of("eE");
        // from_chars reports overflow and underflow with the same code, so the exponent's sign
        // tells them apart: "1e400" counts as huge, "1e-400" reads as 0.0.
        const bool huge =
            e_pos == std::string_view::npos || body.substr(e_pos + 1).find('-') == std::string_view::npos;
        if (huge) {
            if (!overflow_to_infinity) {
                return std::nullopt;
            }
            const double infinity = std::numeric_limits<double>::infinity();
            return body.front() == '-' ? -infinity : infinity;
        }
        return (body.front() == '-') ? -0.0 : 0.0;
    }
    if (result.ec != std::errc() || result.ptr != body.data() + body.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<double> parse_decimal(std::string_view text) {
    return read_decimal(text, false);
}

std::optional<double> parse_decimal_overflowing(QStringView text) {
    // Digits of other scripts become multi-byte sequences in UTF-8 and fail the grammar check.
    const QByteArray utf8 = text.toUtf8();
    return read_decimal(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), true);
}

std::optional<double> parse_decimal(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    return parse_decimal(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

std::optional<int> parse_int(QStringView text) {
    const QString trimmed = text.trimmed().toString();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // A sign is accepted only in first place. A lone "+" passes this loop, but toInt then
        // rejects it, as it does values outside the range of int.
        const bool sign = (i == 0) && (c == u'+' || c == u'-');
        if (!sign && !(c >= u'0' && c <= u'9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> variant_to_double(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool: {
        const double number = value.toDouble();
        // An infinity or NaN held in the variant gives nothing, so callers get finite numbers
        // only. A bool counts as 1 or 0.
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    case QMetaType::QString:
        return parse_decimal(QStringView(value.toString()));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return parse_decimal(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    default:
        return std::nullopt;
    }
}

int clamp_decimals(int decimals) {
    return std::clamp(decimals, 0, MAX_DECIMALS);
}

// Reads a decimals count and brings it into 0..MAX_DECIMALS; "-3" and "abc" both give 0.
int decimals_setting(QStringView text) {
    if (const std::optional<int> number = parse_int(text)) {
        return clamp_decimals(*number);
    }
    // A whole number too long for an int lies beyond one end of the range all the same.
    const QStringView trimmed = text.trimmed();
    const bool negative = trimmed.startsWith(u'-');
    const QStringView digits = (negative || trimmed.startsWith(u'+')) ? trimmed.mid(1) : trimmed;
    // all_of is true for an empty range, so a lone sign needs the separate isEmpty check. Past
    // this point "99999999999" gives MAX_DECIMALS and "-99999999999" gives 0.
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return 0;
    }
    return negative ? 0 : MAX_DECIMALS;
}

int clamp_int(int value, int low, int high) {
    // std::clamp requires that `low` is not above `high`; the same holds for clamp_double.
    return std::clamp(value, low, high);
}

double clamp_double(double value, double low, double high) {
    return std::clamp(value, low, high);
}

} // namespace taldor
