#pragma once

#include "exchange/sheet_table.h"

#include <QString>
#include <chrono>
#include <cstdint>

namespace taldor {

// What the child reading a legacy workbook may use: its memory, its time and the size of its
// answer. A child beyond one of them is stopped and the workbook refused.
struct LegacyReaderLimits {
    std::uint64_t memory_bytes = std::uint64_t{2} << 30;
    std::chrono::milliseconds time{20'000};
    std::uint64_t answer_bytes = std::uint64_t{256} << 20;
};

// The file name of the reader program, "taldor-xls-reader" (".exe" on Windows).
QString legacy_reader_file_name();

// The reader program: the one set with set_legacy_reader_program(), else the one beside the
// running executable.
QString legacy_reader_program();
// Points legacy_reader_program() at another executable; an empty path restores the default.
// For tests, whose executables live apart from the program's.
void set_legacy_reader_program(const QString& program);

// Reads the first sheet of the legacy workbook at `path` in a child process running `program`
// (taldor-xls-reader) within `limits`. The child's own refusals come back as they are; a child
// that cannot start, crashes, is killed, exceeds a limit or answers anything but one well-formed
// answer ends in WorkbookError "the workbook could not be read: ...".
SheetTable read_legacy_first_sheet_in_child(const QString& path, const QString& program,
                                            const LegacyReaderLimits& limits = {});

} // namespace taldor
