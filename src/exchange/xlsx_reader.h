#pragma once

#include "exchange/sheet_table.h"
#include "exchange/zip_archive.h"

#include <QString>
#include <cstdint>

namespace taldor {

// Reads the first worksheet (by position in the workbook's sheet list) of an Office Open XML
// workbook. `max_inflated_bytes` caps what all parts read may unpack to.
SheetTable read_office_open_xml_first_sheet(const QString& path,
                                            std::uint64_t max_inflated_bytes = MAX_INFLATED_BYTES);

} // namespace taldor
