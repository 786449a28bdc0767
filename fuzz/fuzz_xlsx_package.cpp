// A whole Office Open XML workbook from arbitrary bytes: the zip archive, the package and
// workbook relationships, the shared strings and the first worksheet. Damaged or hostile files
// must end in WorkbookError.
#include "exchange/sheet_table.h"
#include "exchange/xlsx_reader.h"
#include "fuzz_input_file.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = taldor::fuzz::write_input_file(QStringLiteral("book.xlsx"), data, size);
    try {
        const taldor::SheetTable table = taldor::read_office_open_xml_first_sheet(path);
        for (const taldor::SheetRow& row : table.data_rows) {
            (void)taldor::row_has_data(row);
        }
    } catch (const taldor::WorkbookError&) {
    }
    return 0;
}
