#pragma once

#include <QStringView>
#include <string>

namespace taldor {

// The pieces of JSON text the table file is made of, appended straight to a byte buffer.

// `text` as a JSON string in UTF-8: quotes, backslashes and control characters escaped
// (\n, \t, ... or \u00XX in lower case), every other character written as itself. A lone
// surrogate comes out as Qt's UTF-8 conversion gives it.
void append_json_string(std::string& out, QStringView text);

// The shortest text that reads back to `value`, always with a point or an exponent: "12.0",
// "0.5", "1e-05", "1e+16", "-0.0". The same text as shortest_text() gives. JSON has no
// infinity or not-a-number; such values are written as null.
void append_json_double(std::string& out, double value);

// A whole number in decimal digits.
void append_json_int(std::string& out, long long value);

} // namespace taldor
