/*
 * Reads the first sheet of a legacy workbook through FreeXL into a SheetTable. The file is checked
 * first, then opened by a class that owns the FreeXL handle, and its cells are converted row by
 * row into a builder. FreeXL's result codes go through one function that turns failures into
 * WorkbookError, so an exception anywhere on the way still closes the workbook.
 */
#include "xls_reader.h"

#include "common/text_limits.h"
#include "exchange/legacy_workbook_check.h"

#include <QFile>
#include <cstring>
#include <freexl.h>

namespace taldor {

namespace {

std::string freexl_error_text(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return "the file does not exist or cannot be read";
    case FREEXL_INSUFFICIENT_MEMORY:
        return "not enough memory";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return "not a legacy Excel workbook";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return "the file holds no workbook";
    case FREEXL_BIFF_PASSWORD:
        return "the workbook is protected by a password";
    case FREEXL_CRAFTED_FILE:
        return "the workbook is damaged";
    default:
        return "the workbook is damaged (FreeXL error " + std::to_string(code) + ")";
    }
}

// Wraps the FreeXL calls that return a code, so that a failure cannot be passed over; returns only
// on FREEXL_OK.
void check(int result) {
    if (result != FREEXL_OK) {
        throw WorkbookError(freexl_error_text(result));
    }
}

class LegacyWorkbook {
public:
    // A constructor that throws gets no destructor call, so a handle left by a failed open is
    // closed here before check() throws.
    explicit LegacyWorkbook(const QString& path) {
        const int result = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        if (result != FREEXL_OK) {
            close();
            check(result);
        }
    }
    LegacyWorkbook(const LegacyWorkbook&) = delete;
    LegacyWorkbook& operator=(const LegacyWorkbook&) = delete;
    ~LegacyWorkbook() { close(); }
    const void* handle() const { return m_handle; }

private:
    // Clearing the handle makes a second call harmless, and a null handle is never passed to
    // FreeXL.
    void close() {
        if (m_handle != nullptr) {
            freexl_close(m_handle);
            m_handle = nullptr;
        }
    }
    const void* m_handle = nullptr;
};

// The cell's value; WorkbookError naming the cell when its text is too long.
CellValue legacy_cell_value(const FreeXL_CellValue& cell, unsigned int row_index, unsigned short column) {
    switch (cell.type) {
    case FREEXL_CELL_INT:
        // Integers become doubles, so numeric cells have one type whichever way the file stores
        // them.
        return static_cast<double>(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return cell.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: {
        // A text cell without text counts as an empty cell.
        if (cell.value.text_value == nullptr) {
            return {};
        }
        const std::string_view text(cell.value.text_value, std::strlen(cell.value.text_value));
        if (too_long_for_cell(text)) {
            // FreeXL counts rows from 0 and the message from 1, so row_index 4 is reported as row
            // 5; the column is passed on as counted here, from 0.
            throw WorkbookError(cell_text_too_long(static_cast<long>(row_index) + 1, column));
        }
        // fromUtf8 copies the characters, so the value outlives FreeXL's buffer.
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    default:
        return {};
    }
}

} // namespace

SheetTable read_legacy_first_sheet(const QString& path) {
    // Must come before the open, so that a file this check refuses never reaches FreeXL.
    check_legacy_workbook(path);
    LegacyWorkbook workbook(path);
    unsigned int sheets = 0;
    check(freexl_get_info(workbook.handle(), FREEXL_BIFF_SHEET_COUNT, &sheets));
    if (sheets == 0) {
        throw WorkbookError("the workbook has no worksheet");
    }
    // FreeXL's size and cell calls work on the active worksheet, so one has to be selected before
    // them.
    check(freexl_select_active_worksheet(workbook.handle(), 0));
    unsigned int rows = 0;
    unsigned short columns = 0;
    check(freexl_worksheet_dimensions(workbook.handle(), &rows, &columns));

    SheetTableBuilder builder;
    SheetRow row;
    for (unsigned int row_index = 0; row_index < rows; ++row_index) {
        // Resets all cells to empty while reusing the row's storage.
        row.assign(columns, CellValue());
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue cell;
            check(freexl_get_cell_value(workbook.handle(), row_index, column, &cell));
            row[column] = legacy_cell_value(cell, row_index, column);
        }
        builder.add_row(row);
    }
    return builder.take();
}

} // namespace taldor
