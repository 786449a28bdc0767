#include "exchange/table_file.h"

#include "common/json_nesting.h"
#include "common/numbers.h"
#include "common/safe_save.h"
#include "common/text_file.h"
#include "exchange/table_cell_text.h"
#include "exchange/table_members.h"

#include <QFile>
#include <cmath>
#include <string>

namespace taldor {

namespace {

constexpr int INDENT = 2;

using Json = nlohmann::ordered_json;

// Writes JSON in the table file's layout. Floating numbers go out in their shortest form that
// reads back exactly, always with a point or an exponent ("12.0", "1e-05"); the library's own
// writer switches to exponents earlier than other JSON writers do.
class TableWriter {
public:
    std::string take() { return std::move(m_text); }

    void write(const Json& value, int depth) {
        switch (value.type()) {
        case Json::value_t::object:
            write_object(value, depth);
            break;
        case Json::value_t::array:
            write_array(value, depth);
            break;
        case Json::value_t::number_float:
            write_float(value.get<double>());
            break;
        default:
            // Text is escaped by the library; broken UTF-8 becomes U+FFFD instead of failing.
            m_text += value.dump(-1, ' ', false, Json::error_handler_t::replace);
            break;
        }
    }

private:
    void new_line(int depth) {
        m_text += PLATFORM_LINE_END;
        m_text.append(static_cast<std::size_t>(depth * INDENT), ' ');
    }

    void write_object(const Json& object, int depth) {
        if (object.empty()) {
            m_text += "{}";
            return;
        }
        m_text += '{';
        bool first = true;
        for (const auto& [key, member] : object.items()) {
            if (!first) {
                m_text += ',';
            }
            first = false;
            new_line(depth + 1);
            m_text += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
            m_text += ": ";
            write(member, depth + 1);
        }
        new_line(depth);
        m_text += '}';
    }

    void write_array(const Json& array, int depth) {
        if (array.empty()) {
            m_text += "[]";
            return;
        }
        m_text += '[';
        bool first = true;
        for (const Json& element : array) {
            if (!first) {
                m_text += ',';
            }
            first = false;
            new_line(depth + 1);
            write(element, depth + 1);
        }
        new_line(depth);
        m_text += ']';
    }

    void write_float(double value) {
        // JSON has no infinity or not-a-number; such values are written as null.
        m_text += std::isfinite(value) ? shortest_text(value) : std::string("null");
    }

    std::string m_text;
};

// TableFileError when a known member of the row object gives its cell too long a text.
void check_cell_texts(const Json& object, std::size_t row_number) {
    for (const std::string_view key : TABLE_MEMBER_NAMES) {
        const auto member = object.find(std::string(key));
        if (member != object.end() && table_cell_too_long(*member)) {
            throw TableFileError(table_cell_too_long(row_number, key));
        }
    }
}

} // namespace

QByteArray table_file_text(const nlohmann::ordered_json& rows) {
    TableWriter writer;
    writer.write(rows, 0);
    return QByteArray::fromStdString(writer.take());
}

void write_table_file(const QString& path, const nlohmann::ordered_json& rows) {
    const QString error = save_file_atomically(path, table_file_text(rows));
    if (!error.isEmpty()) {
        throw TableFileError(error.toStdString());
    }
}

QByteArray read_table_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TableFileError(file.errorString().toStdString());
    }
    // Read in one piece, then whatever has come on top since.
    const qint64 expected = file.size();
    QByteArray bytes(static_cast<qsizetype>(expected), Qt::Uninitialized);
    const qint64 read = file.read(bytes.data(), expected);
    if (read >= 0) {
        bytes.resize(static_cast<qsizetype>(read));
        bytes.append(file.readAll());
    }
    if (read < 0 || file.error() != QFileDevice::NoError) {
        throw TableFileError(file.errorString().toStdString());
    }
    return bytes;
}

std::vector<nlohmann::ordered_json> table_file_objects(const QByteArray& text) {
    if (const std::string too_deep = json_nesting_error(std::string_view(text.constData(), text.size()));
        !too_deep.empty()) {
        throw TableFileError(too_deep);
    }
    Json document;
    try {
        document = Json::parse(text.constBegin(), text.constEnd());
    } catch (const Json::exception& error) {
        // A parse error, or a number too large for a double (out_of_range).
        throw TableFileError(error.what());
    }
    if (!document.is_array()) {
        throw TableFileError("JSON must be a list of objects");
    }
    std::vector<Json> rows;
    rows.reserve(document.size());
    for (Json& element : document) {
        if (element.is_object()) {
            check_cell_texts(element, rows.size() + 1);
            rows.push_back(std::move(element));
        }
    }
    return rows;
}

std::vector<nlohmann::ordered_json> read_table_file(const QString& path) {
    return table_file_objects(read_table_bytes(path));
}

} // namespace taldor
