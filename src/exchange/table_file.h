#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace taldor {

// The table file: a JSON array of row dictionaries, UTF-8 with non-ASCII written as itself,
// two spaces of indentation, the platform's line ends, no line end after the closing bracket.
// Both the JSON export and the backups before an upload write it; the JSON import reads it.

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

} // namespace taldor
