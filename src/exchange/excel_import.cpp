/*
 * Turns the data rows of a sheet into the JSON dictionaries that fill the product table.
 * excel_row_dicts resolves the mapping to source positions and keys once, then sends the mapped
 * cells of each row that has data through coerce_excel_value, which picks the conversion by
 * destination column. Text that cannot be read as a number becomes 0.0 in the numeric columns,
 * while a code that gives no 64-bit whole number keeps its text. No state is kept between calls.
 */
#include "excel_import.h"

#include "common/numbers.h"
#include "product_table/columns.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace taldor {

namespace {

using json = nlohmann::ordered_json;

// A null result marks a column the import does not fill, and excel_row_dicts drops mapping entries
// that lead to one. A new importable column therefore needs a case here.
const char* key_of(int column) {
    switch (column) {
    case COL_ARTICUL:
        return "articul";
    case COL_NAME:
        return "name";
    case COL_DESCRIPTION:
        return "description";
    case COL_GROUP:
        return "group";
    case COL_COLOR:
        return "color";
    case COL_SIZE:
        return "size";
    case COL_UNIT:
        return "unit_label";
    case COL_QTY:
        return "quantity";
    case COL_COST:
        return "cost";
    case COL_MARGIN:
        return "margin_percent";
    case COL_PRICE:
        return "price";
    case COL_BARCODE:
        return "barcode";
    case COL_CODE:
        return "code";
    case COL_ICPS:
        return "icps";
    default:
        return nullptr;
    }
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// A number as it is, a truth value as 0 or 1, text read with a decimal point; else 0.0.
double number_of(const CellValue& value) {
    if (const auto* number = std::get_if<double>(&value)) {
        return *number;
    }
    if (const auto* truth = std::get_if<bool>(&value)) {
        return *truth ? 1.0 : 0.0;
    }
    if (const auto* text = std::get_if<QString>(&value)) {
        return parse_decimal(QStringView(*text)).value_or(0.0);
    }
    return 0.0;
}

// 2^63 is exact as a double, while the largest int64 value is not. The upper test is therefore >=
// and the lower one <, because -2^63 itself still fits.
constexpr double INT64_LIMIT = 9223372036854775808.0; // 2^63

// The whole part of a finite number as a JSON integer, when it fits one.
std::optional<json> whole_part(double number) {
    // NaN would pass both range comparisons below, and casting it to an integer is undefined.
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    const double whole = std::trunc(number);
    if (whole >= INT64_LIMIT || whole < -INT64_LIMIT) {
        return std::nullopt;
    }
    return json(static_cast<std::int64_t>(whole));
}

// The whole part of a decimal text ("0012" -> 12, "-12.7" -> -12, "1.5e3" -> 1500), computed
// on the digits themselves so long codes stay exact; no value when the text is no decimal
// number or its whole part does not fit a 64-bit integer.
std::optional<json> exact_whole_part(const std::string& text) {
    // Only the verdict of the parse is used. Its double is dropped because doubles cannot hold
    // every integer above 2^53, and the steps below rely on the text being a valid number.
    if (!parse_decimal(std::string_view(text))) {
        return std::nullopt;
    }
    std::size_t i = 0;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    std::string digits;
    // Counts the digits before the decimal point; -1 means that no point has been seen.
    long point = -1;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = static_cast<long>(digits.size());
        } else {
            digits += text[i];
        }
    }
    if (point < 0) {
        point = static_cast<long>(digits.size());
    }
    if (i < text.size()) {
        const auto exponent = parse_decimal(std::string_view(text).substr(i + 1));
        // The bound keeps the cast to long valid and the digit loop short.
        if (!exponent || std::abs(*exponent) > 100.0) {
            return std::nullopt;
        }
        // The exponent moves the point instead of scaling a number. "1.5e3" has digits "15" and
        // point 1, which becomes 4, so the loop reads 1, 5, 0, 0 and gives 1500. For "12e-3" point
        // is -1, the loop does not run and the result is 0.
        point += static_cast<long>(*exponent);
    }
    std::uint64_t whole = 0;
    for (long position = 0; position < point; ++position) {
        const int digit = position < static_cast<long>(digits.size())
                              ? digits[static_cast<std::size_t>(position)] - '0'
                              : 0;
        // Tested before the multiplication, so that whole * 10 + 9 cannot wrap around.
        if (whole > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
            return std::nullopt;
        }
        whole = whole * 10 + static_cast<std::uint64_t>(digit);
    }
    // The limit applies to the magnitude, so the negation below cannot overflow. It also means
    // that the text "-9223372036854775808" yields no value.
    if (whole > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    const auto signed_whole = static_cast<std::int64_t>(whole);
    return json(negative ? -signed_whole : signed_whole);
}

json code_value(const CellValue& value) {
    const QString text = cell_text(value).trimmed();
    if (text.isEmpty()) {
        return "";
    }
    // A numeric cell loses its fraction: 12.7 gives 12. One that is not finite or does not fit an
    // int64 keeps its text.
    if (const auto* number = std::get_if<double>(&value)) {
        if (auto whole = whole_part(*number)) {
            return *whole;
        }
        return utf8(text);
    }
    const std::string bytes = utf8(text);
    // Truth values skip this step and keep their text form.
    if (std::holds_alternative<QString>(value)) {
        if (auto whole = exact_whole_part(bytes)) {
            return *whole;
        }
    }
    return bytes;
}

} // namespace

QString excel_table_key_for_col(int column) {
    const char* key = key_of(column);
    return key != nullptr ? QString::fromLatin1(key) : QString();
}

json coerce_excel_value(const CellValue& value, int column, const GridSettings& settings) {
    // Comes before the switch, so a missing quantity or price becomes an empty string and not 0.0.
    if (std::holds_alternative<std::monostate>(value)) {
        return "";
    }
    switch (column) {
    case COL_QTY:
        return round_to_decimals(number_of(value), clamp_decimals(settings.qty_decimals));
    case COL_COST:
    case COL_PRICE:
        return round_to_decimals(number_of(value), clamp_decimals(settings.cost_price_decimals));
    case COL_MARGIN:
        return number_of(value);
    case COL_CODE:
        return code_value(value);
    default:
        return utf8(cell_text(value));
    }
}

std::vector<json> excel_row_dicts(const SheetTable& table, const std::map<int, int>& mapping,
                                  const GridSettings& settings) {
    struct Entry {
        std::size_t source;
        int column;
        std::string key;
    };
    std::vector<Entry> entries;
    for (const auto& [source, column] : mapping) {
        const char* key = key_of(column);
        if (source >= 0 && key != nullptr) {
            entries.push_back({static_cast<std::size_t>(source), column, key});
        }
    }
    const CellValue absent;
    std::vector<json> dicts;
    dicts.reserve(table.data_rows.size());
    for (const SheetRow& row : table.data_rows) {
        // Blank rows are left out, so the result can be shorter than data_rows and even empty.
        if (!row_has_data(row)) {
            continue;
        }
        json dict = json::object();
        for (const Entry& entry : entries) {
            // A row may end before a mapped source column, and such a cell is converted from
            // `absent` instead of being read past the row's end.
            const CellValue& cell = entry.source < row.size() ? row[entry.source] : absent;
            // Only mapped columns get a key. If two sources lead to the same key, the one with the
            // higher position wins, because the mapping is walked in ascending order.
            dict[entry.key] = coerce_excel_value(cell, entry.column, settings);
        }
        dicts.push_back(std::move(dict));
    }
    return dicts;
}

} // namespace taldor
