// The worksheet and shared-string readers on arbitrary XML: the input (a worksheet part, then
// after a zero byte the shared strings part, if any) is packed into an otherwise valid workbook
// and read as a whole, so the fuzzer spends its time on the sheet rather than on the archive.
#include "exchange/sheet_table.h"
#include "exchange/xlsx_reader.h"
#include "fuzz_input_file.h"

#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <zip.h>

namespace {

constexpr std::string_view WORKBOOK =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";

constexpr std::string_view WORKBOOK_RELATIONSHIPS =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
    R"(Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" )"
    R"(Target="sharedStrings.xml"/></Relationships>)";

void add_part(zip_t* archive, const char* name, std::string_view bytes) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (source == nullptr || zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) {
        std::abort();
    }
}

// Writes the workbook to `path`; the parts are stored, not compressed, to keep each run short.
void write_workbook(const QString& path, std::string_view sheet, std::string_view strings,
                    bool with_strings) {
    int error = 0;
    const QByteArray local = QFile::encodeName(path);
    zip_t* archive = zip_open(local.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        std::abort();
    }
    add_part(archive, "xl/workbook.xml", WORKBOOK);
    add_part(archive, "xl/_rels/workbook.xml.rels", WORKBOOK_RELATIONSHIPS);
    add_part(archive, "xl/worksheets/sheet1.xml", sheet);
    if (with_strings) {
        add_part(archive, "xl/sharedStrings.xml", strings);
    }
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const bool with_strings = split != std::string_view::npos;
    const std::string_view sheet = input.substr(0, split);
    const std::string_view strings = with_strings ? input.substr(split + 1) : std::string_view();
    const QString path = taldor::fuzz::scratch_folder() + QStringLiteral("/sheet.xlsx");
    write_workbook(path, sheet, strings, with_strings);
    try {
        const taldor::SheetTable table = taldor::read_office_open_xml_first_sheet(path);
        for (const taldor::SheetRow& row : table.data_rows) {
            for (const taldor::CellValue& cell : row) {
                (void)taldor::cell_text(cell);
            }
        }
    } catch (const taldor::WorkbookError&) {
    }
    return 0;
}
