#pragma once

#include "exchange/sheet_table.h"

#include <QString>

namespace taldor {

enum class WorkbookFormat { OfficeOpenXml, Legacy, Unsupported };

// The reader a file needs, by its extension in lower case: .xlsx, .xlsm, .xltx and .xltm are
// Office Open XML, .xls legacy, anything else unsupported.
WorkbookFormat workbook_format_for(const QString& path);

// The first worksheet by position, read with the reader of its format. Workbooks are untrusted:
// a damaged or hostile file ends in WorkbookError with bounded memory and time. Legacy workbooks
// are read in a child process (taldor-xls-reader, see legacy_reader_process.h).
SheetTable read_first_sheet(const QString& path);

} // namespace taldor
