/*
 * Unpacks and parses the shared strings before the worksheet, because cells refer to them by index
 * while rows stream into the builder.
 */
#include "xlsx_reader.h"

#include "exchange/xlsx_package.h"
#include "exchange/xlsx_sheet.h"

namespace taldor {

SheetTable read_office_open_xml_first_sheet(const QString& path, std::uint64_t max_inflated_bytes) {
    ZipArchive archive(path, max_inflated_bytes);
    const WorkbookParts parts = locate_workbook_parts(archive);
    SharedStrings shared_strings;
    // Without this part the table stays empty, and a cell that refers to it is refused.
    if (!parts.shared_strings.empty()) {
        ZipPart part = archive.open(parts.shared_strings);
        shared_strings = read_shared_strings(part);
    }
    ZipPart sheet = archive.open(parts.first_sheet);
    SheetTableBuilder builder(sheet_cell_budget(sheet.declared_size()));
    read_worksheet(sheet, shared_strings, builder);
    return builder.take();
}

} // namespace taldor
