#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

namespace taldor {

// The two kinds of label: a price tag ("item") and a price change ("price").
enum class LabelKind { Item, Price };

// "price" (any letter case) is Price; anything else is Item.
LabelKind label_kind_from_text(const QString& text);
// The header line of a kind's label file (without line end).
QString label_header(LabelKind kind);

// The [printing] settings the label writers read, as stored (text), and the folder of config.ini.
struct PrintingSettings {
    QString label_file_path;
    QString template_path;
    QString template_price_path;
    QString output_folder;
    QString label_count_mode;
    QString label_count_n;
    QString config_dir;
};

// A label file could not be prepared or written; what() is the system's error text (UTF-8).
class LabelFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The label file of a kind: "{template base name}.csv" in the output folder (created with its
// parents; LabelFileError when that fails) when the kind has a template, else the fixed label
// file (its folder created when missing, failures ignored).
QString printing_output_path(const PrintingSettings& settings, LabelKind kind);

// A field as written: line breaks turned into spaces, trimmed.
QString clean_label_field(const QString& value);

// Writes the header of `kind` and `data_lines` (each already joined), each line ending with the
// platform's line end, UTF-8 without BOM, replacing the file. Creates the parent folder first
// (errors ignored). LabelFileError with the system's text when the file cannot be written.
void write_label_file(const QString& path, LabelKind kind, const QStringList& data_lines);

// The data lines of one label printed `copies` times by the single-item writer: at least one.
QStringList single_label_lines(const QString& line, int copies);

// The data line of one extended item entry (a record with `item` and `price`), in the field
// order of `kind`. None when `fetched` is not a usable record.
std::optional<QString> fetched_label_line(const nlohmann::json& fetched, LabelKind kind, double old_price,
                                          int price_decimals);

// How many labels the upload writes per row.
enum class LabelCountMode { Ask, ByQuantity, Fixed };
struct LabelCount {
    LabelCountMode mode = LabelCountMode::Ask;
    int n = 1; // copies per row for Fixed
};
// From the stored settings: "by_qty" and "fixed" (trimmed, any case), anything else asks.
LabelCount label_count_from_settings(const PrintingSettings& settings);

// The most copies of one label line, as in the print dialog.
inline constexpr int MAX_LABEL_COPIES = 10000;

// Copies of a row by quantity: its whole part, 0 when that is 0 or less, at most
// MAX_LABEL_COPIES.
int label_copies_by_quantity(double quantity);
// Copies of a row under a chosen count: n for Fixed, else by quantity (Ask is resolved by the
// caller's question before lines are built); at most MAX_LABEL_COPIES.
int label_copies_for_row(const LabelCount& count, double quantity);
// True when the row would get more than MAX_LABEL_COPIES copies without the cap.
bool label_copies_capped(const LabelCount& count, double quantity);

// The price-tag line of an uploaded row from its row dictionary; `code` is the fetched code
// (empty: the row's own code is used).
QString upload_label_line(const nlohmann::ordered_json& row_dict, const QString& code, int price_decimals);

// Item ID -> code from extended item entries (the record's `id`, else its item's `id`; the
// item's `code`, or the record's own when it has no item); empty codes left out.
std::map<qint64, QString> item_codes(const std::vector<nlohmann::json>& fetched);

} // namespace taldor
