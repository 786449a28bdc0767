// The table file's readers on arbitrary bytes: the objects of the file (what the JSON import and
// the autosave restore read) turned into rows, and the event reader that reads rows straight
// from the file. Both must give the same rows, or both fail.
#include "exchange/table_file.h"
#include "fuzz_input_file.h"
#include "product_table/row_dict.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

const taldor::GridSettings SETTINGS{2, 2, 30.0};

std::optional<std::vector<taldor::ProductRowData>> rows_from_objects(const QByteArray& text) {
    try {
        std::vector<taldor::ProductRowData> rows;
        for (const nlohmann::ordered_json& object : taldor::table_file_objects(text)) {
            rows.push_back(taldor::row_from_dict(object, SETTINGS));
        }
        return rows;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<taldor::ProductRowData>> rows_from_file(const QString& path) {
    try {
        return taldor::read_table_rows(path, SETTINGS);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = taldor::fuzz::write_input_file(QStringLiteral("table.json"), data, size);
    const auto by_objects = rows_from_objects(text);
    const auto by_events = rows_from_file(path);
    if (by_objects.has_value() != by_events.has_value() || (by_objects && *by_objects != *by_events)) {
        std::abort();
    }
    return 0;
}
