// The legacy .xls reader on arbitrary bytes. The reader takes a path, so each input is written
// to a file first. Damaged files must end in WorkbookError.
#include "exchange/sheet_table.h"
#include "exchange/xls_reader.h"
#include "fuzz_input_file.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = taldor::fuzz::write_input_file(QStringLiteral("book.xls"), data, size);
    try {
        const taldor::SheetTable table = taldor::read_legacy_first_sheet(path);
        for (const taldor::SheetRow& row : table.data_rows) {
            for (const taldor::CellValue& cell : row) {
                (void)taldor::cell_text(cell);
            }
        }
    } catch (const taldor::WorkbookError&) {
    }
    return 0;
}
