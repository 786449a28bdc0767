#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace taldor {

// The largest legacy workbook file that is read at all.
inline constexpr std::int64_t MAX_LEGACY_WORKBOOK_BYTES = std::int64_t{256} << 20;
// FreeXL holds a cell for every place of a sheet's declared area. A sheet may declare
// LEGACY_FREE_CELLS cells, and beyond that no more cells than its workbook stream has bytes, so
// what FreeXL allocates stays in proportion to the file.
inline constexpr std::uint64_t LEGACY_FREE_CELLS = std::uint64_t{1} << 20;

// Checks a legacy workbook before FreeXL reads it, since FreeXL trusts the sizes a file
// declares: the compound file's sectors, chains and stream sizes must lie within the file, every
// sheet's declared dimensions within the format's limits (65536 rows, 256 columns) and the cell
// budget above, and the shared string table may not declare more texts than its stream can hold.
// WorkbookError says what is wrong.
void check_legacy_workbook(const QString& path);

// The same check on the workbook stream itself (the BIFF records).
void check_workbook_stream(std::string_view stream);

} // namespace taldor
