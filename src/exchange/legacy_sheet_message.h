#pragma once

#include "exchange/sheet_table.h"

#include <QByteArray>
#include <string>

namespace taldor {

// The answer of taldor-xls-reader on its standard output: a first sheet or the text of the
// error that stopped reading. Little-endian binary, read strictly: the magic "TXLS" and the
// version (u16), then the kind (u8): 'S' a sheet, 'E' an error.
//   error: text
//   sheet: header_found (u8, 0 or 1), header count (u32) and texts, row count (u32), and each row
//          as its cell count (u32) and cells: a tag (u8) 0 absent, 1 number (IEEE double),
//          2 truth value (u8, 0 or 1), 3 text
//   text:  byte count (u32) and UTF-8
// Nothing may follow the last field.
inline constexpr quint16 LEGACY_SHEET_MESSAGE_VERSION = 1;

QByteArray encode_legacy_sheet(const SheetTable& sheet);
QByteArray encode_legacy_error(const std::string& error);

// The sheet of an answer. Throws WorkbookError: with the answer's own text for an error answer,
// "the workbook could not be read: the reader's answer is malformed" for anything else that is
// not exactly one well-formed answer of this version. Counts are checked against the bytes
// left, so a false count never makes it allocate more than the answer's size.
SheetTable decode_legacy_answer(const QByteArray& answer);

} // namespace taldor
