#pragma once

#include "product_table/grid_settings.h"
#include "product_table/product_row.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace taldor {

// The table file: a JSON array of row dictionaries, UTF-8 with non-ASCII written as itself,
// two spaces of indentation, the platform's line ends, no line end after the closing bracket.
// Both the JSON export and the backups before an upload write it; the JSON import reads it.
// Every write replaces the file as a whole (a failed write leaves the earlier file as it was).

// A table file could not be read or written; what() is the text shown to the user (UTF-8).
class TableFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's bytes for `rows` (an array of row dictionaries).
QByteArray table_file_text(const nlohmann::ordered_json& rows);
// Writes the file, replacing any earlier content; TableFileError on failure.
void write_table_file(const QString& path, const nlohmann::ordered_json& rows);
// Reads a table file: the array's elements that are objects, in order. TableFileError with the
// read or parse error, or "JSON must be a list of objects" when the top level is no array.
std::vector<nlohmann::ordered_json> read_table_file(const QString& path);

// The same for the rows themselves, without building row dictionaries on the way.
// The file's bytes for `rows`: the same bytes as table_file_text(rows_to_json_list(rows)).
QByteArray table_file_text(const std::vector<ProductRowData>& rows);
// Writes the file for `rows`, replacing any earlier content; TableFileError on failure.
void write_table_file(const QString& path, const std::vector<ProductRowData>& rows);
// Reads a table file into rows: the same rows, and the same errors, as row_from_dict over the
// objects read_table_file gives. The amounts are not read; callers derive them.
std::vector<ProductRowData> read_table_rows(const QString& path, const GridSettings& settings);

// The pieces the readers share. The file's bytes; TableFileError with the system's text.
QByteArray read_table_bytes(const QString& path);
// The objects of a table file's text, as read_table_file gives them.
std::vector<nlohmann::ordered_json> table_file_objects(const QByteArray& text);

} // namespace taldor
