// The table file written straight from the rows, member by member, in the row dictionary's
// order and the file's layout (see table_file.h).
#include "common/safe_save.h"
#include "common/text_file.h"
#include "exchange/json_text.h"
#include "exchange/table_file.h"
#include "exchange/table_members.h"

#include <array>

namespace taldor {

namespace {

// What comes before each member's value: the comma ending the line before, the line end, the
// indentation and the quoted name.
const std::array<std::string, WRITTEN_MEMBER_COUNT>& member_openings() {
    // Built once, on the first call, and shared by all rows afterwards, so a row costs appends and
    // no joining of names.
    static const std::array<std::string, WRITTEN_MEMBER_COUNT> openings = [] {
        std::array<std::string, WRITTEN_MEMBER_COUNT> texts;
        for (int member = 0; member < WRITTEN_MEMBER_COUNT; ++member) {
            // The comma leads the opening instead of ending the value, so values are appended
            // without knowing whether another member follows.
            texts[member] = std::string(member == 0 ? "" : ",") + PLATFORM_LINE_END + "    \"" +
                            std::string(TABLE_MEMBER_NAMES[member]) + "\": ";
        }
        return texts;
    }();
    return openings;
}

// Appends one row as an object indented by two spaces, with no line end after its closing brace,
// since the caller places the separators. Each written member must be appended exactly once and
// ARTICUL first, because its opening alone has no comma.
void append_row(std::string& out, const ProductRowData& row) {
    const auto& opening = member_openings();
    const auto text = [&](TableMember member, const QString& value) {
        out += opening[member];
        append_json_string(out, value);
    };
    const auto number = [&](TableMember member, double value) {
        out += opening[member];
        append_json_double(out, value);
    };
    out += "  {";
    text(ARTICUL, row.articul);
    text(NAME, row.name);
    text(DESCRIPTION, row.description);
    text(GROUP, row.group);
    text(COLOR, row.color);
    text(SIZE, row.size);
    // The same label goes out under both names; the reader takes `unit_name` unless it is absent
    // or empty, then `unit_label`.
    text(UNIT_NAME, row.unit_label);
    text(UNIT_LABEL, row.unit_label);
    // Written out by hand because the id is optional: a missing one becomes null, so the member is
    // present in each row.
    out += opening[UNIT_ID];
    if (row.unit_id.has_value()) {
        append_json_int(out, *row.unit_id);
    } else {
        out += "null";
    }
    number(QUANTITY, row.quantity);
    number(COST, row.cost);
    number(COST_AMOUNT, row.cost_amount);
    text(LAST_PURCHASE_COST, row.last_purchase_cost);
    number(MARGIN_PERCENT, row.margin_percent);
    number(PRICE, row.price);
    number(PRICE_AMOUNT, row.price_amount);
    text(BARCODE, row.barcode);
    text(CODE, row.code);
    text(ICPS, row.icps);
    text(ID, row.item_id);
    out += PLATFORM_LINE_END;
    out += "  }";
}

} // namespace

// Builds the whole text in memory. No rows give `[]` on one line; otherwise the brackets stand on
// lines of their own and no line end follows the last one.
QByteArray table_file_text(const std::vector<ProductRowData>& rows) {
    if (rows.empty()) {
        return QByteArrayLiteral("[]");
    }
    // Only a reservation to spare reallocations; longer rows still fit, as the string grows.
    constexpr std::size_t BYTES_PER_ROW_GUESS = 640;
    std::string out;
    out.reserve(rows.size() * BYTES_PER_ROW_GUESS);
    out += '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out += i == 0 ? "" : ",";
        out += PLATFORM_LINE_END;
        append_row(out, rows[i]);
    }
    out += PLATFORM_LINE_END;
    out += ']';
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

// An empty error text means the file was saved; anything else is thrown as TableFileError.
void write_table_file(const QString& path, const std::vector<ProductRowData>& rows) {
    const QString error = save_file_atomically(path, table_file_text(rows));
    if (!error.isEmpty()) {
        throw TableFileError(error.toStdString());
    }
}

} // namespace taldor
