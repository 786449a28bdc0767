/*
 * Builds the comma-joined lines of label files, chooses the file they go to and writes them under
 * a header. A fetched record or an uploaded row is first gathered into one set of text fields,
 * which is then cleaned and joined in the column order of the label kind. Copy counts are worked
 * out separately, from the stored settings and the row's quantity, and the caller repeats lines
 * accordingly. The functions keep no state between calls; failures to prepare the template's
 * output folder or to write the file surface as LabelFileError.
 */
#include "labels/label_file.h"

#include "common/numbers.h"
#include "common/text_file.h"
#include "labels/json_fields.h"
#include "labels/price_format.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace taldor {

using label_fields::member_text;
using label_fields::named_member_text;
using label_fields::value_text;
using label_fields::whole_id;

namespace {

// The settings dialog offers 1 to 1000 labels per row for the fixed mode.
constexpr int MAX_FIXED_LABEL_COPIES = 1000;

// "4601, 4602" gives "4601"; text without a comma is returned whole, trimmed.
QString first_piece(const QString& list) {
    return list.section(QLatin1Char(','), 0, 0).trimmed();
}

// The item's barcode: `base_barcode`, else the first of `barcode_list` (text separated by
// commas, or a sequence).
QString fetched_barcode(const nlohmann::json& item) {
    // Trimming comes before the test, so a `base_barcode` of blanks counts as missing and the list
    // is consulted.
    const QString base = member_text(item, "base_barcode").trimmed();
    if (!base.isEmpty()) {
        return base;
    }
    const auto list = item.find("barcode_list");
    if (list == item.end()) {
        return {};
    }
    if (list->is_array()) {
        return list->empty() ? QString() : value_text(list->front()).trimmed();
    }
    return first_piece(value_text(*list));
}

// Fields in the order of the kind's header.
struct LabelFields {
    QString name;
    QString price;
    QString articul;
    QString code;
    QString barcode;
    QString size;
    QString color;
    QString old_price;
};

QString joined_line(const LabelFields& fields, LabelKind kind) {
    // The order here must match label_header() for the same kind, since a line carries values
    // without names. Changing a column means changing both; Price differs from Item in moving the
    // price to the end.
    const QStringList ordered =
        kind == LabelKind::Price
            ? QStringList{fields.name, fields.articul, fields.code,      fields.barcode,
                          fields.size, fields.color,   fields.old_price, fields.price}
            : QStringList{fields.name,    fields.price, fields.articul, fields.code,
                          fields.barcode, fields.size,  fields.color,   fields.old_price};
    QStringList cleaned;
    cleaned.reserve(ordered.size());
    for (const QString& field : ordered) {
        cleaned << clean_label_field(field);
    }
    return cleaned.join(QLatin1Char(','));
}

// The file name of a template without its last extension; leading dots belong to the name.
QString template_base_name(const QString& template_path) {
    const QString name = QFileInfo(template_path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return name;
    }
    // Holds when each character before the last dot is itself a dot, so "..btw" stays whole.
    // "tag.v2.btw" becomes "tag.v2", and the test above has already kept ".btw" and names without
    // a dot.
    const bool only_dots_before = name.left(dot).count(QLatin1Char('.')) == dot;
    return only_dots_before ? name : name.left(dot);
}

void make_folder_or_throw(const QString& folder) {
    std::error_code error;
    // The path is built from UTF-16, so non-ASCII folder names do not depend on the narrow system
    // encoding. The error_code overload reports failure without a filesystem exception, leaving
    // LabelFileError as the error callers see.
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), error);
    if (error) {
        throw LabelFileError(QString::fromLocal8Bit(error.message()).toStdString());
    }
}

void make_parent_folder(const QString& path) {
    // The result is dropped on purpose: if the folder is still missing, the later write to the
    // file reports the error.
    QDir().mkpath(QFileInfo(path).absolutePath());
}

// Tells a real ID from a placeholder: null, empty text and a numeric zero count as not given. The
// text "0" does count as given.
bool given(const nlohmann::json& value) {
    return !value.is_null() && !(value.is_string() && value.get_ref<const std::string&>().empty()) &&
           !(value.is_number() && value.get<double>() == 0.0);
}

} // namespace

LabelKind label_kind_from_text(const QString& text) {
    return text.trimmed().compare(u"price", Qt::CaseInsensitive) == 0 ? LabelKind::Price : LabelKind::Item;
}

QString label_header(LabelKind kind) {
    return kind == LabelKind::Price ? QStringLiteral("name,articul,code,barcode,size,color,old_price,price")
                                    : QStringLiteral("name,price,articul,code,barcode,size,color,old_price");
}

QString printing_output_path(const PrintingSettings& settings, LabelKind kind) {
    QString template_path = settings.template_path.trimmed();
    // The price template replaces the general one only for Price and only when it is not blank;
    // otherwise both kinds share the general template and therefore the same output file.
    if (kind == LabelKind::Price && !settings.template_price_path.trimmed().isEmpty()) {
        template_path = settings.template_price_path.trimmed();
    }
    if (!template_path.isEmpty()) {
        QString folder = settings.output_folder.trimmed();
        // A blank output folder falls back to the folder of config.ini, which is then also the one
        // created if needed.
        if (folder.isEmpty()) {
            folder = settings.config_dir;
        }
        make_folder_or_throw(folder);
        // The template's folder plays no part: "tags/small.btw" with the output folder "out" gives
        // "out/small.csv".
        return QDir(folder).filePath(template_base_name(template_path) + QStringLiteral(".csv"));
    }
    QString path = settings.label_file_path.trimmed();
    if (path.isEmpty()) {
        path = QDir(settings.config_dir).filePath(QStringLiteral("label.dat"));
    }
    make_parent_folder(path);
    return path;
}

QString clean_label_field(const QString& value) {
    QString cleaned = value;
    // Each record must stay on one line of the file, so a line break inside a name may not
    // survive. CR and LF are replaced one by one, so "a\r\nb" ends up with two spaces between the
    // letters.
    cleaned.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return cleaned.trimmed();
}

void write_label_file(const QString& path, LabelKind kind, const QStringList& data_lines) {
    make_parent_folder(path);
    // The whole content is assembled in memory and handed over in one call, whose empty result
    // means success. With no data lines the file still gets its header.
    QByteArray bytes = label_header(kind).toUtf8() + PLATFORM_LINE_END;
    for (const QString& line : data_lines) {
        bytes += line.toUtf8() + PLATFORM_LINE_END;
    }
    const QString error = write_file_in_place(path, bytes);
    if (!error.isEmpty()) {
        throw LabelFileError(error.toStdString());
    }
}

QStringList single_label_lines(const QString& line, int copies) {
    QStringList lines;
    // Zero or negative `copies` still prints one label, unlike label_copies_by_quantity(), where a
    // row may get none.
    for (int i = 0; i < std::max(copies, 1); ++i) {
        lines << line;
    }
    return lines;
}

std::optional<QString> fetched_label_line(const nlohmann::json& fetched, LabelKind kind, double old_price,
                                          int price_decimals) {
    // An empty object counts as no record, so the caller gets `nullopt` rather than a line of
    // blank fields.
    if (!fetched.is_object() || fetched.empty()) {
        return std::nullopt;
    }
    const nlohmann::json& item = label_fields::record_member(fetched, "item");
    const auto price = fetched.find("price");
    // A missing price is written as zero, and a negative one is clamped to zero. The old price
    // below is rounded without that clamp and keeps its sign.
    const double rounded_price =
        price == fetched.end() ? 0.0 : round_price_value(*price, price_decimals, true);

    LabelFields fields;
    fields.name = member_text(item, "name");
    fields.price = format_price_for_csv(rounded_price, price_decimals);
    fields.articul = member_text(item, "articul");
    fields.code = member_text(item, "code");
    fields.barcode = fetched_barcode(item);
    // Size and color may be nested records with a `name` or plain values, hence
    // named_member_text() instead of member_text().
    fields.size = named_member_text(item, "size");
    fields.color = named_member_text(item, "color");
    fields.old_price =
        format_price_for_csv(round_price_value(old_price, price_decimals, false), price_decimals);
    return joined_line(fields, kind);
}

LabelCount label_count_from_settings(const PrintingSettings& settings) {
    const QString mode = settings.label_count_mode.trimmed().toLower();
    if (mode == u"by_qty") {
        return {LabelCountMode::ByQuantity, 1};
    }
    if (mode == u"fixed") {
        const std::optional<int> n = parse_int(settings.label_count_n.trimmed());
        // A number that does not parse gives 1, and others are forced into 1 to 1000: "0" becomes
        // 1 and "5000" becomes 1000.
        return {LabelCountMode::Fixed, n ? clamp_int(*n, 1, MAX_FIXED_LABEL_COPIES) : 1};
    }
    return {LabelCountMode::Ask, 1};
}

int label_copies_by_quantity(double quantity) {
    // Written as a negated comparison because comparisons with NaN are false; `quantity < 1.0`
    // would let NaN through to the integer cast. 0.9 gives 0 copies and 2.7 gives 2.
    if (!(quantity >= 1.0)) {
        return 0; // also not-a-number
    }
    // Must precede the cast: a huge or infinite quantity does not fit in an int, and converting it
    // would be undefined behaviour.
    if (quantity >= static_cast<double>(MAX_LABEL_COPIES)) {
        return MAX_LABEL_COPIES;
    }
    return static_cast<int>(quantity);
}

int label_copies_for_row(const LabelCount& count, double quantity) {
    // Settings already limit n to 1000, so this minimum matters for a LabelCount filled in
    // elsewhere. Ask takes the quantity branch if it gets this far.
    return count.mode == LabelCountMode::Fixed ? std::min(count.n, MAX_LABEL_COPIES)
                                               : label_copies_by_quantity(quantity);
}

bool label_copies_capped(const LabelCount& count, double quantity) {
    // The limit is 10001 because fractions are dropped anyway: 10000.9 gives 10000 copies with
    // nothing cut off, while 10001 loses one. Keep this in step with label_copies_by_quantity().
    return count.mode == LabelCountMode::Fixed ? count.n > MAX_LABEL_COPIES
                                               : quantity >= static_cast<double>(MAX_LABEL_COPIES) + 1.0;
}

QString upload_label_line(const nlohmann::ordered_json& row_dict, const QString& code, int price_decimals) {
    const auto price = row_dict.is_object() ? row_dict.find("price") : row_dict.end();
    // The row keeps its keys in order and so has a different JSON type; the value is converted to
    // the plain type that round_price_value() accepts.
    const double rounded_price =
        price == row_dict.end() ? 0.0 : round_price_value(nlohmann::json(*price), price_decimals, true);
    const QString own_code = member_text(row_dict, "code");

    LabelFields fields;
    fields.name = member_text(row_dict, "name");
    fields.price = format_price_for_csv(rounded_price, price_decimals);
    fields.articul = member_text(row_dict, "articul");
    // A blank fetched code gives way to the row's own. `old_price` is left unset, so its column is
    // present but empty, as the Item header expects.
    fields.code = code.trimmed().isEmpty() ? own_code : code;
    fields.barcode = first_piece(member_text(row_dict, "barcode"));
    fields.size = member_text(row_dict, "size");
    fields.color = member_text(row_dict, "color");
    return joined_line(fields, LabelKind::Item);
}

std::map<qint64, QString> item_codes(const std::vector<nlohmann::json>& fetched) {
    std::map<qint64, QString> codes;
    for (const nlohmann::json& record : fetched) {
        if (!record.is_object()) {
            continue;
        }
        const auto item_member = record.find("item");
        const bool has_item = item_member != record.end() && item_member->is_object();
        const auto own_id = record.find("id");
        // The record's own `id` wins if it is given, then the item's, then null, which whole_id()
        // turns into none so the record is skipped. A record with `id` 0 and an item with `id` 7
        // and code "A1" is stored as 7 -> "A1".
        const nlohmann::json id_value = own_id != record.end() && given(*own_id) ? *own_id
                                        : has_item ? item_member->value("id", nlohmann::json())
                                                   : nlohmann::json();
        const std::optional<qint64> id = whole_id(id_value);
        if (!id) {
            continue;
        }
        // Once an item exists, only its code counts; the record's own code does not stand in for
        // an empty one.
        const QString code = member_text(has_item ? *item_member : record, "code").trimmed();
        if (!code.isEmpty()) {
            // For a repeated ID the last non-empty code wins; a later record without a code leaves
            // the earlier entry alone.
            codes[*id] = code;
        }
    }
    return codes;
}

} // namespace taldor
