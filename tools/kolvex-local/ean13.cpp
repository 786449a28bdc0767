/*
 * Computes, checks and builds EAN-13 codes, with one check digit function behind both the
 * validation and the generator.
 */
#include "ean13.h"

namespace kolvex {

char ean13_check_digit(const std::string& first_twelve) {
    int sum = 0;
    for (size_t i = 0; i < 12 && i < first_twelve.size(); ++i) {
        const int digit = first_twelve[i] - '0';
        sum += (i % 2 == 0) ? digit : 3 * digit;
    }
    // "200000000001" sums to 2 + 3 * 1 = 5, which gives '5'. The outer % 10 turns 10 into 0 when
    // the sum ends in 0.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

bool is_valid_ean13(const std::string& code) {
    if (code.size() != 13) {
        return false;
    }
    // The check digit arithmetic does not test its characters, so other characters must be ruled
    // out first.
    for (char c : code) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return ean13_check_digit(code.substr(0, 12)) == code[12];
}

std::string make_ean13(const std::string& prefix, long long serial) {
    std::string digits = std::to_string(serial < 0 ? -serial : serial);
    const size_t room = 12 - prefix.size();
    if (digits.size() > room) {
        // Keeps the last digits: after the prefix "20", 12345678901 becomes 2345678901, so serials
        // that differ only further left share a code.
        digits = digits.substr(digits.size() - room);
    }
    std::string code = prefix + std::string(room - digits.size(), '0') + digits;
    code.push_back(ean13_check_digit(code));
    return code;
}

} // namespace kolvex
