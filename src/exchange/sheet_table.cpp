/*
 * Turns the rows a reader delivers into a SheetTable and provides the cell texts, addresses and
 * cell budget that go with it. SheetTableBuilder judges each row with row_has_data, charges it to
 * the budget, then makes it the header or a data row.
 */
#include "sheet_table.h"

#include "common/numbers.h"
#include "common/text_limits.h"

#include <algorithm>

namespace taldor {

namespace {

bool has_visible_text(const QString& text) {
    for (const QChar character : text) {
        if (!character.isSpace()) {
            return true;
        }
    }
    return false;
}

} // namespace

// 1 MiB gives 65536 cells, raised to 1048576; 64 MiB gives 4194304 as computed; beyond 256 MiB the
// result stays at 16777216.
std::size_t sheet_cell_budget(std::uint64_t sheet_bytes) {
    const std::uint64_t by_size = sheet_bytes / SHEET_BYTES_PER_CELL;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(by_size, SHEET_FREE_CELLS, MAX_SHEET_CELLS));
}

std::string cell_address(long row_number, int column) {
    std::string letters;
    // Letters have no zero digit, hence the 1 taken off at each step. Column 27 starts as 28: 27 %
    // 26 gives "B", 27 / 26 leaves 1, which puts "A" in front: "AB".
    for (int rest = column + 1; rest > 0; rest = (rest - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (rest - 1) % 26));
    }
    return letters + std::to_string(row_number);
}

std::string cell_text_too_long(long row_number, int column) {
    return "cell " + cell_address(row_number, column) + ": " + text_too_long_message();
}

QString cell_text(const CellValue& value) {
    if (const auto* number = std::get_if<double>(&value)) {
        return shortest_qtext(*number);
    }
    if (const auto* truth = std::get_if<bool>(&value)) {
        return *truth ? QStringLiteral("True") : QStringLiteral("False");
    }
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    return {};
}

bool row_has_data(const SheetRow& row) {
    for (const CellValue& cell : row) {
        if (const auto* text = std::get_if<QString>(&cell)) {
            if (has_visible_text(*text)) {
                return true;
            }
        } else if (!std::holds_alternative<std::monostate>(cell)) {
            return true;
        }
    }
    return false;
}

void SheetTableBuilder::add_row(SheetRow& row) {
    if (!row_has_data(row)) {
        return;
    }
    // Absent cells within the row count too, and so does the header row; skipped rows do not.
    m_cells += row.size();
    if (m_cells > m_max_cells) {
        throw WorkbookError("the sheet holds more than " + std::to_string(m_max_cells) + " cells");
    }
    if (!m_table.header_found) {
        m_table.header_found = true;
        m_table.headers.reserve(static_cast<qsizetype>(row.size()));
        for (const CellValue& cell : row) {
            m_table.headers.append(cell_text(cell).trimmed());
        }
        return;
    }
    // Only a data row is moved from; a skipped or header row comes back with its cells, so the
    // caller must clear it before refilling.
    m_table.data_rows.push_back(std::move(row));
}

} // namespace taldor
