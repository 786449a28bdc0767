#pragma once

#include "exchange/sheet_table.h"

#include <QString>

namespace taldor {

// Reads the first worksheet of a legacy .xls workbook: every row with as many cells as the
// sheet has columns, numbers as numbers, texts, dates and times as their text.
SheetTable read_legacy_first_sheet(const QString& path);

} // namespace taldor
