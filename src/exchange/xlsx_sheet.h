#pragma once

#include "exchange/sheet_table.h"

#include <QString>
#include <vector>

namespace taldor {

class ZipPart;

// The largest sheet a workbook can have; references beyond it are refused.
inline constexpr int MAX_SHEET_COLUMNS = 16384;
inline constexpr long MAX_SHEET_ROWS = 1048576;

// The shared string table of a workbook: one text per <si>, rich-text runs joined, phonetic
// runs left out. A text longer than a cell may hold is not kept (its place holds an empty text
// and its position is listed in too_long, in order); a cell that uses it is refused.
struct SharedStrings {
    std::vector<QString> texts;
    std::vector<std::size_t> too_long;
};

SharedStrings read_shared_strings(ZipPart& part);

// Reads a worksheet part row by row into `builder`: cells placed by their references (a cell
// without one follows the previous), cached formula values, shared and inline strings, numbers,
// truth values, error values as text. WorkbookError on a reference outside the sheet's limits,
// a shared string that does not exist, a cell text longer than MAX_CELL_TEXT_LENGTH (naming the
// cell) or malformed XML.
void read_worksheet(ZipPart& part, const SharedStrings& shared_strings, SheetTableBuilder& builder);

// The 0-based column of a cell reference such as "C5" (2); -1 when it is no valid reference
// within the sheet's limits.
int reference_column(std::string_view reference);

} // namespace taldor
