// The upload, the purchase document, barcode generation and the label files on the main
// window: thin calls into the purchase and labels rooms with the window's settings.
#include "app/config_values.h"
#include "app/main_window.h"
#include "common/ui_prompts.h"
#include "labels/price_format.h"
#include "purchase/barcode_command.h"
#include "purchase/purchase_documents.h"
#include "purchase/table_backup.h"
#include "purchase/upload_command.h"

#include <QFileInfo>

namespace taldor {

// Ids and flags are parsed from [defaults] at each call, while the comparison value and both
// separators come from members the window already holds.
ImportSettings MainWindow::_import_settings() const {
    const QString defaults = QStringLiteral("defaults");
    // Returns an optional, so the parsers receive a missing key as absent and not as empty text.
    const auto get = [&](const char* key) { return m_config.value(defaults, QString::fromLatin1(key)); };
    ImportSettings settings;
    settings.group_id = parse_int_with_fallback(get("group_id"), 1);
    settings.unit_id = parse_int_with_fallback(get("unit_id"), 1);
    settings.vat_value_id = parse_int_with_fallback(get("vat_value_id"), 2);
    settings.add_group_suffix = parse_flag(get("add_group_suffix"));
    // The configuration key is spelled "prepend_to_group_suffix", unlike the field. Trimming drops
    // outer blanks: " x " gives "x", and a missing key gives an empty string.
    settings.prepend_group_suffix = get("prepend_to_group_suffix").value_or(QString()).trimmed();
    settings.comparation_value = m_import_comparation_value;
    settings.group_separator = m_import_group_separator;
    settings.barcode_separator = m_import_barcode_separator;
    return settings;
}

// All values stay text as stored, including label_count_n; a missing key gives an empty string.
// Nothing is parsed or checked here.
PrintingSettings MainWindow::_printing_settings() const {
    const QString printing = QStringLiteral("printing");
    const auto get = [&](const char* key) {
        return m_config.value_or(printing, QString::fromLatin1(key), QString());
    };
    PrintingSettings settings;
    settings.label_file_path = get("label_file_path");
    settings.template_path = get("template_path");
    settings.template_price_path = get("template_price_path");
    settings.output_folder = get("output_folder");
    settings.label_count_mode = get("label_count_mode");
    settings.label_count_n = get("label_count_n");
    // Folder of the configuration file, the same one _purchase_settings gives as base_dir.
    settings.config_dir = QFileInfo(m_config_path).absolutePath();
    return settings;
}

void MainWindow::_on_generate_barcodes_requested() {
    BarcodeCommand(_purchase_context()).on_generate_barcodes_requested();
}

void MainWindow::generate_barcodes_for_empty() {
    BarcodeCommand(_purchase_context()).generate_barcodes_for_empty();
}

void MainWindow::_on_upload_requested() {
    UploadCommand(_purchase_context()).on_upload_requested();
}

void MainWindow::upload_to_kolvex() {
    UploadCommand(_purchase_context()).upload_to_kolvex();
}

void MainWindow::_on_add_to_document_requested() {
    PurchaseDocuments(_purchase_context()).on_add_to_document_requested();
}

void MainWindow::_add_rows_to_document() {
    PurchaseDocuments(_purchase_context()).add_rows_to_document();
}

std::optional<qint64> MainWindow::_ensure_purchase_document(qint64 stock_id) {
    return PurchaseDocuments(_purchase_context()).ensure_purchase_document(stock_id);
}

// Passes the folder of the configuration file as the place for the backup, with the window as
// parent for messages.
QString MainWindow::_backup_table(const QString& prefix) {
    return backup_table(this, *m_table, QFileInfo(m_config_path).absolutePath(), prefix);
}

// Builds the printing settings anew, so the path follows the current configuration.
QString MainWindow::_printing_output_path(const QString& template_kind) const {
    return printing_output_path(_printing_settings(), label_kind_from_text(template_kind));
}

// Turns the fetched item into one label line, then writes the label file for the requested kind
// and tells the user its path. Failures leave as exceptions for the caller to show; both dialog
// commands catch them and display the text.
void MainWindow::_print_label_for_fetched(const nlohmann::json& fetched, const QString& template_kind,
                                          double old_price, int copies) {
    const LabelKind kind = label_kind_from_text(template_kind);
    const std::optional<QString> line = fetched_label_line(fetched, kind, old_price, m_cost_price_decimals);
    if (!line) {
        // Thrown before the path is worked out, so an item without usable data leaves an existing
        // label file untouched.
        throw LabelFileError(QStringLiteral("Не удалось получить данные товара для печати.").toStdString());
    }
    const QString path = _printing_output_path(template_kind);
    try {
        write_label_file(path, kind, single_label_lines(*line, copies));
    } catch (const LabelFileError& error) {
        // Puts the context in front of the original message and keeps the type, so callers still
        // catch a LabelFileError. The text travels as UTF-8 in both directions: toStdString writes
        // it and fromUtf8 reads it, which preserves the Cyrillic. Exceptions of other types pass
        // through unchanged.
        throw LabelFileError(QStringLiteral("Ошибка записи файла этикеток: %1")
                                 .arg(QString::fromUtf8(error.what()))
                                 .toStdString());
    }
    // Reached only when the file was written without an exception.
    prompts::information(this, QStringLiteral("Печать"),
                         QStringLiteral("Файл этикеток создан: %1").arg(path));
}

} // namespace taldor
