#pragma once

#include <string>

namespace taldor {

class ZipArchive;

// Where the parts of an Office Open XML workbook are: the workbook part (named by the package
// relationships, else xl/workbook.xml), its shared strings (empty when it has none) and its
// first worksheet by position in the workbook's sheet list.
struct WorkbookParts {
    std::string workbook;
    std::string shared_strings;
    std::string first_sheet;
};

// WorkbookError when the archive holds no workbook or the workbook no worksheet.
WorkbookParts locate_workbook_parts(ZipArchive& archive);

// The part name a relationship target points to from the part folder `base_folder` ("xl/"):
// "worksheets/sheet1.xml" -> "xl/worksheets/sheet1.xml", "/xl/worksheets/sheet1.xml" and
// "../xl/worksheets/sheet1.xml" -> "xl/worksheets/sheet1.xml".
std::string resolve_part_target(const std::string& base_folder, const std::string& target);

} // namespace taldor
