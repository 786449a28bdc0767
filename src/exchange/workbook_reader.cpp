/*
 * Chooses the workbook reader by the file's extension alone, without opening the file, and returns
 * that reader's first sheet.
 */
#include "workbook_reader.h"

#include "exchange/legacy_reader_process.h"
#include "exchange/xlsx_reader.h"

#include <QFileInfo>
#include <new>

namespace taldor {

WorkbookFormat workbook_format_for(const QString& path) {
    // Takes what follows the last dot, so `stock.old.XLSX` gives `xlsx`.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx" || suffix == u"xlsm" || suffix == u"xltx" || suffix == u"xltm") {
        return WorkbookFormat::OfficeOpenXml;
    }
    if (suffix == u"xls") {
        return WorkbookFormat::Legacy;
    }
    return WorkbookFormat::Unsupported;
}

SheetTable read_first_sheet(const QString& path) {
    try {
        switch (workbook_format_for(path)) {
        case WorkbookFormat::OfficeOpenXml:
            return read_office_open_xml_first_sheet(path);
        case WorkbookFormat::Legacy:
            return read_legacy_first_sheet_in_child(path, legacy_reader_program());
        case WorkbookFormat::Unsupported:
            // Leaves the switch for the throw at the end of the function.
            break;
        }
    } catch (const std::bad_alloc&) {
        // Turns memory exhaustion into the error type used for refused workbooks; a reader's own
        // WorkbookError passes through unchanged.
        throw WorkbookError("not enough memory to read the workbook");
    }
    throw WorkbookError("unsupported workbook format");
}

} // namespace taldor
