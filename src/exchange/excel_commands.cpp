/*
 * Carries the Excel export and import of a product table from the file choice to the closing
 * message. Export turns the table's header texts and hidden flags into a column list and hands it,
 * with the rows, to the workbook writer. Import reads the first sheet, has its columns mapped in a
 * dialog, converts the rows and then replaces the table's contents, in that order. The standard
 * exceptions thrown while reading, converting, replacing or writing are caught here and shown as
 * message boxes.
 */
#include "exchange/excel_commands.h"

#include "common/logging.h"
#include "common/ui_prompts.h"
#include "exchange/excel_export.h"
#include "exchange/excel_import.h"
#include "exchange/excel_mapping_dialog.h"
#include "exchange/wait_cursor.h"
#include "exchange/workbook_reader.h"
#include "product_table/columns.h"
#include "product_table/product_table.h"

#include <QElapsedTimer>
#include <QHeaderView>

namespace taldor {

namespace {

const QString EXPORT_TITLE = QStringLiteral("Экспорт Excel");
const QString IMPORT_TITLE = QStringLiteral("Импорт Excel");

// The texts come from the model column by column, so a position in the list is also the table
// column number. excel_export_columns relies on this when it pairs headers with hidden flags.
QStringList header_texts(const ProductTable& table) {
    QStringList headers;
    const QAbstractItemModel* model = table.model();
    for (int column = 0; column < model->columnCount(); ++column) {
        headers.append(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    return headers;
}

// Indexed by model column like header_texts, so the two lists line up entry by entry.
std::vector<bool> hidden_columns(const ProductTable& table) {
    std::vector<bool> hidden;
    for (int column = 0; column < table.model()->columnCount(); ++column) {
        hidden.push_back(table.isColumnHidden(column));
    }
    return hidden;
}

std::vector<QStringList> preview_texts(const SheetTable& sheet) {
    std::vector<QStringList> preview;
    // A sheet with fewer data rows than the limit gives a shorter preview. The explicit size_t
    // lets the two operands have different types.
    const size_t count = std::min<size_t>(sheet.data_rows.size(), ExcelMappingDialog::PREVIEW_ROW_COUNT);
    for (size_t row = 0; row < count; ++row) {
        QStringList texts;
        for (const CellValue& cell : sheet.data_rows[row]) {
            texts.append(cell_text(cell));
        }
        preview.push_back(texts);
    }
    return preview;
}

// The first sheet of the chosen workbook, or nothing when the user was told why not.
std::optional<SheetTable> read_sheet(QWidget* parent, const QString& path) {
    // Checked before reading, so an unsupported file gets a message that names the accepted
    // formats instead of a reader error.
    if (workbook_format_for(path) == WorkbookFormat::Unsupported) {
        prompts::warning(parent, IMPORT_TITLE,
                         QStringLiteral("Поддерживаются файлы Excel форматов .xlsx и .xls."));
        return std::nullopt;
    }
    SheetTable sheet;
    try {
        sheet = read_first_sheet(path);
    } catch (const std::exception& error) {
        prompts::critical(parent, IMPORT_TITLE,
                          QStringLiteral("Не удалось открыть файл: %1").arg(QString::fromUtf8(error.what())));
        return std::nullopt;
    }
    // A sheet can be read without an error and still have no header row, and then there would be
    // no columns to map.
    if (!sheet.header_found) {
        prompts::warning(parent, IMPORT_TITLE, QStringLiteral("Не найдена строка заголовка в первом листе."));
        return std::nullopt;
    }
    return sheet;
}

// Builds the rows and replaces the table under the wait cursor; false after a failure, which
// the user has been shown.
bool apply_import(QWidget* parent, ProductTable& table, const SheetTable& sheet,
                  const std::map<int, int>& mapping) {
    try {
        // Declared inside the try block, so it is destroyed before the handler below opens its
        // message box.
        const WaitCursor wait;
        QElapsedTimer timer;
        timer.start();
        // All rows are converted before the table is touched, so an exception here leaves the old
        // rows in place.
        const std::vector<nlohmann::ordered_json> rows =
            excel_row_dicts(sheet, mapping, table.grid_settings());
        const double build_seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        // A sheet whose data rows are all blank converts to no rows, and the old contents are then
        // cleared, not kept.
        if (rows.empty()) {
            table.clear_rows();
        } else {
            table.replace_with_dicts(rows);
        }
        const double apply_seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        log().info(QString::asprintf("Excel import applied %d rows (build %.2fs, apply %.2fs)",
                                     static_cast<int>(rows.size()), build_seconds, apply_seconds));
    } catch (const std::exception& error) {
        prompts::critical(parent, IMPORT_TITLE,
                          QStringLiteral("Ошибка импорта: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
    return true;
}

} // namespace

void export_table_excel(QWidget* parent, const ProductTable& table) {
    const QString chosen =
        prompts::save_file(parent, QStringLiteral("Экспорт в Excel"), QStringLiteral("products.xlsx"),
                           QStringLiteral("Excel Files (*.xlsx)"));
    // An empty path counts as a cancelled choice and ends the command without a message.
    if (chosen.isEmpty()) {
        return;
    }
    const QString path = xlsx_export_path(chosen);
    const std::vector<ExportColumn> columns =
        excel_export_columns(header_texts(table), hidden_columns(table));
    // Happens when all columns but the actions column are hidden, since that one is left out in
    // any case.
    if (columns.empty()) {
        prompts::information(
            parent, EXPORT_TITLE,
            QStringLiteral("Нет видимых колонок для экспорта. Настройте видимость колонок таблицы."));
        return;
    }
    try {
        write_products_workbook(path, columns, table.iterate_rows());
    } catch (const std::exception& error) {
        prompts::critical(parent, EXPORT_TITLE, QString::fromUtf8(error.what()));
        return;
    }
    prompts::information(parent, EXPORT_TITLE, QStringLiteral("Файл сохранён: %1").arg(path));
}

void import_table_excel(QWidget* parent, ProductTable& table, const std::function<void()>& save_table_now) {
    const QString path =
        prompts::open_file(parent, QStringLiteral("Импорт из Excel"), QString(),
                           QStringLiteral("Excel Files (*.xlsx *.xlsm *.xltx *.xltm *.xls)"));
    if (path.isEmpty()) {
        return;
    }
    const std::optional<SheetTable> sheet = read_sheet(parent, path);
    if (!sheet) {
        return;
    }
    ExcelMappingDialog dialog(parent, sheet->headers, preview_texts(*sheet));
    if (prompts::exec_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    const std::map<int, int> mapping = dialog.mapping();
    // Without this exit an empty mapping would still yield one dictionary without keys per data
    // row, and those would replace the user's rows.
    if (mapping.empty()) {
        return;
    }
    // One mapping onto the ID column refuses the whole import, not just that column, while the
    // table is still unchanged.
    for (const auto& [source, destination] : mapping) {
        if (destination == COL_ID) {
            prompts::warning(
                parent, IMPORT_TITLE,
                QStringLiteral("Колонка ID является только для чтения и не может быть заполнена из Excel."));
            return;
        }
    }
    if (!apply_import(parent, table, *sheet, mapping)) {
        return;
    }
    // Puts an empty row into a table the import has left without rows. It comes before the save,
    // so the saved table has that row too.
    if (table.rowCount() == 0) {
        table.add_empty_row();
    }
    // The default argument is an empty std::function, and calling an empty one throws.
    if (save_table_now) {
        save_table_now();
    }
    prompts::information(parent, IMPORT_TITLE, QStringLiteral("Импорт из Excel завершён."));
}

} // namespace taldor
