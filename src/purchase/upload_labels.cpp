/*
 * Builds the label file for rows that were just uploaded. The rows' IDs are read from the grid,
 * their codes are fetched in one blocking call, and each row is then turned into a text line
 * repeated once per label. The user can leave at the print question or at the label count, in both
 * cases before a cell or file is changed. The public function wraps all this in a catch, so a
 * failure here cannot stop the upload that called it.
 */
#include "purchase/upload_labels.h"

#include "common/error_text.h"
#include "common/logging.h"
#include "common/numbers.h"
#include "common/ui_prompts.h"
#include "labels/label_file.h"
#include "product_table/columns.h"
#include "product_table/product_table.h"
#include "purchase/items_ext.h"
#include "service/blocking_call.h"

#include <algorithm>
#include <cmath>

namespace taldor {

namespace {

const QString LABELS_TITLE = QStringLiteral("Этикетки");
const QString COUNT_TITLE = QStringLiteral("Количество этикеток");

// Pairs a grid row with its item ID, so that rows without a usable ID still get their label lines,
// just without a fetched code.
struct LabelRow {
    int row = 0;
    qint64 item_id = 0; // 0: none
};

// The grid's ID cell as a whole number above 0.
qint64 row_item_id(const ProductTable& table, int row) {
    const std::optional<double> number = parse_decimal(table.get_text(row, COL_ID).trimmed());
    // The upper bound lies just below the largest qint64 (about 9.22e18), because casting a larger
    // double is undefined. Text that is no number, infinities, NaN and values below 1 all give 0.
    if (!number || !std::isfinite(*number) || *number < 1.0 || *number >= 9.2e18) {
        return 0;
    }
    // A fraction is cut off, not rounded: "12.7" gives 12.
    return static_cast<qint64>(std::trunc(*number));
}

// How many labels per row; none when the user cancelled.
std::optional<LabelCount> ask_label_count(QWidget* parent, const PrintingSettings& settings) {
    const LabelCount configured = label_count_from_settings(settings);
    // A mode fixed in the settings skips the dialog; Ask is the one mode that opens it.
    if (configured.mode != LabelCountMode::Ask) {
        return configured;
    }
    const int choice = prompts::custom_box(
        parent, QMessageBox::Question, COUNT_TITLE,
        QStringLiteral("Выберите способ расчёта количества этикеток для каждой позиции:"),
        {QStringLiteral("По кол-ву в таблице"), QStringLiteral("Указать N"), QStringLiteral("Отмена")}, 0, 2,
        {QMessageBox::AcceptRole, QMessageBox::ActionRole, QMessageBox::RejectRole});
    if (choice == 0) {
        return LabelCount{LabelCountMode::ByQuantity, 1};
    }
    // The answers follow the order of the buttons, 0 by quantity and 1 for a fixed N. Any other
    // answer counts as a cancel.
    if (choice != 1) {
        return std::nullopt;
    }
    const std::optional<int> n = prompts::input_int(
        parent, COUNT_TITLE, QStringLiteral("Укажите число N (этикеток на каждую позицию):"), 1, 1, 10000);
    if (!n) {
        return std::nullopt;
    }
    return LabelCount{LabelCountMode::Fixed, *n};
}

// The label step itself; anything it throws is the caller's to report.
void write_upload_labels(const PurchaseContext& context, const AddOperationsResult& result) {
    QWidget* parent = context.parent;
    ProductTable& table = *context.table;
    if (prompts::question(parent, QStringLiteral("Печать этикеток"),
                          QStringLiteral("Создать файл этикеток и отправить на печать?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
        return;
    }
    // Falls back to the rows of all operations when no row is listed as successful.
    QList<int> rows = result.rows_successful.isEmpty() ? result.rows_in_ops : result.rows_successful;
    // Sorting puts the labels in the order of the grid from top to bottom. It works on a copy, so
    // `result` keeps its own order for the caller.
    std::sort(rows.begin(), rows.end());

    std::vector<LabelRow> label_rows;
    std::vector<qint64> ids;
    for (int row : rows) {
        const qint64 id = row_item_id(table, row);
        label_rows.push_back({row, id});
        if (id > 0) {
            ids.push_back(id);
        }
    }
    // With no usable ID at all the step ends here, although label_rows is not empty. One valid ID
    // is enough to go on, and then the rows without an ID are printed too.
    if (ids.empty()) {
        prompts::information(parent, LABELS_TITLE,
                             QStringLiteral("Нет ID товаров из успешно добавленных операций для печати."));
        return;
    }

    ApiClient* api = &context.api();
    const std::vector<nlohmann::json> fetched =
        call_api_blocking(parent, QStringLiteral("Загрузка товаров"),
                          QStringLiteral("Получение кодов для %1 товаров...").arg(ids.size()),
                          [api, ids] { return fetch_items_ext(*api, ids); });
    const std::map<qint64, QString> codes = item_codes(fetched);

    const PurchaseSettings settings = context.settings();
    // Asked before the loop below writes codes into the grid, so a cancel leaves the code cells as
    // they were.
    const std::optional<LabelCount> count = ask_label_count(parent, settings.printing);
    if (!count) {
        return;
    }

    QStringList lines;
    bool capped = false;
    for (const LabelRow& label_row : label_rows) {
        QString code;
        // An ID of 0 or an item without a fetched code leaves `code` empty and the row's code cell
        // untouched.
        if (const auto found = codes.find(label_row.item_id); label_row.item_id > 0 && found != codes.end()) {
            code = found->second;
            // Written before row_to_dict reads the row, so the label line is built from the
            // updated cell.
            table.set_text(label_row.row, COL_CODE, code);
        }
        const QString line =
            upload_label_line(table.row_to_dict(label_row.row), code, settings.cost_price_decimals);
        const double quantity = table.get_number(label_row.row, COL_QTY);
        const int copies = label_copies_for_row(*count, quantity);
        // Stays true once one row has been capped, whatever the later rows give, and adds the
        // closing note to the message.
        capped = capped || label_copies_capped(*count, quantity);
        // Each copy is one identical line: 3 copies append the line three times, and 0 copies
        // leave the row out of the file.
        for (int copy = 0; copy < copies; ++copy) {
            lines.append(line);
        }
    }

    QString path;
    // Caught here and not in print_upload_labels, so that a path or write failure is reported as a
    // file error. Codes already written into the grid stay.
    try {
        path = printing_output_path(settings.printing, LabelKind::Item);
        write_label_file(path, LabelKind::Item, lines);
    } catch (...) {
        prompts::critical(
            parent, LABELS_TITLE,
            QStringLiteral("Ошибка записи файла этикеток: %1").arg(error_text(std::current_exception())));
        return;
    }
    QString text = QStringLiteral("Файл этикеток создан из данных таблицы: %1\nКоды получены из API. "
                                  "Программа печати заберёт файл автоматически.")
                       .arg(path);
    if (capped) {
        text +=
            QStringLiteral("\nДля позиций с большим количеством записано не более %1 этикеток на позицию.")
                .arg(MAX_LABEL_COPIES);
    }
    prompts::information(parent, LABELS_TITLE, text);
}

} // namespace

// Catches everything the step throws, including a failed code request, logs it and shows it. The
// caller goes on to remove the uploaded rows, so an exception must not get past this point.
void print_upload_labels(const PurchaseContext& context, const AddOperationsResult& result) {
    try {
        write_upload_labels(context, result);
    } catch (...) {
        log().exception(QStringLiteral("Ошибка при подготовке этикеток"), std::current_exception());
        prompts::critical(
            context.parent, QStringLiteral("Печать"),
            QStringLiteral("Не удалось подготовить этикетки: %1\nЗагрузка продолжается без файла "
                           "этикеток.")
                .arg(error_text(std::current_exception())));
    }
}

} // namespace taldor
