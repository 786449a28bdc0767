#pragma once

#include <string>

namespace kolvex {

// The check digit of the first 12 digits of an EAN-13 code.
char ean13_check_digit(const std::string& first_twelve);
// True for 13 digits whose last one is the right check digit.
bool is_valid_ean13(const std::string& code);
// `prefix` followed by `serial` padded with zeros to 12 digits, then the check digit
// (make_ean13("20", 1) == "2000000000015"). The prefix must be digits, at most 11 of them.
std::string make_ean13(const std::string& prefix, long long serial);

} // namespace kolvex
