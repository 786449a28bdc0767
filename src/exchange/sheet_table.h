#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace taldor {

// A cell as a workbook reader delivers it; std::monostate = absent (empty cell).
using CellValue = std::variant<std::monostate, double, bool, QString>;
using SheetRow = std::vector<CellValue>;

// The first worksheet of a workbook as the import sees it: the header row (trimmed texts, absent
// cells as empty texts) and every later row with data, cells as delivered. header_found is false
// when the sheet has no row with data; a header-only sheet has it true and no data rows.
struct SheetTable {
    QStringList headers;
    std::vector<SheetRow> data_rows;
    bool header_found = false;
};

// A workbook could not be opened or read; what() is the UTF-8 text shown after
// "Не удалось открыть файл: ".
class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The address of a cell, such as "B7", from its 1-based row and 0-based column.
std::string cell_address(long row_number, int column);
// "cell B7: the text is longer than 32767 characters": a workbook cell holds at most
// MAX_CELL_TEXT_LENGTH characters; a longer text is refused, not cut.
std::string cell_text_too_long(long row_number, int column);

// The value's text form: absent gives "", text stays as it is, numbers the shortest text that
// reads back to the same double ("12.0", "0.5", "1e-05"), truth values "True" and "False".
QString cell_text(const CellValue& value);

// True when a cell is present and its text form, trimmed, is not empty.
bool row_has_data(const SheetRow& row);

// The most cells a sheet may hold across its kept rows (each row counts up to its last present
// cell); beyond it reading stops with WorkbookError, so a hostile sheet cannot take all memory.
inline constexpr std::size_t MAX_SHEET_CELLS = std::size_t{1} << 24;
// Below that, a sheet part of n bytes may fill at most n / SHEET_BYTES_PER_CELL cells, but always
// SHEET_FREE_CELLS: a kept cell takes 32 bytes, so the rows take at most about twice the unpacked
// sheet, also when its rows are sparse (one cell far to the right widens a row to it).
inline constexpr std::size_t SHEET_BYTES_PER_CELL = 16;
inline constexpr std::size_t SHEET_FREE_CELLS = std::size_t{1} << 20;

// The cell budget of a sheet whose part unpacks to `sheet_bytes`.
std::size_t sheet_cell_budget(std::uint64_t sheet_bytes);

// Collects the rows a reader delivers, in order, into a SheetTable: rows without data are
// skipped, the first row with data becomes the header, every later one a data row.
class SheetTableBuilder {
public:
    explicit SheetTableBuilder(std::size_t max_cells = MAX_SHEET_CELLS) : m_max_cells(max_cells) {}
    // Takes the row (its cells are moved out); WorkbookError when the cell budget runs out.
    void add_row(SheetRow& row);
    SheetTable take() { return std::move(m_table); }

private:
    SheetTable m_table;
    std::size_t m_max_cells;
    std::size_t m_cells = 0;
};

} // namespace taldor
