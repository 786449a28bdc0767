/*
 * Guards a purchase upload against sending the same operations twice. Before sending,
 * confirm_unsettled_rows looks the rows up in the UnsettledOperations file and lets the user
 * decide; after sending, keep_unsettled_rows marks the rows with an unknown outcome and adds them
 * to that file, where the next confirmation finds them. The two functions share no state in
 * memory, just the file under the settings' base_dir.
 */
#include "purchase/unsettled_rows.h"

#include "common/ui_prompts.h"
#include "product_table/columns.h"
#include "product_table/product_table.h"
#include "purchase/unsettled_operations.h"

#include <QSet>
#include <algorithm>

namespace taldor {

namespace {

const QString UNSETTLED_ROW_COLOR = QStringLiteral("#ffe0b2");

// Where `row` is after the rows of `removed` left the grid.
int place_after_removal(int row, const QSet<int>& removed) {
    // Each removed row above `row` moves it up by one: with rows 1, 3 and 7 removed, row 5 ends at
    // 5 - 2 = 3.
    return row - static_cast<int>(
                     std::count_if(removed.begin(), removed.end(), [row](int gone) { return gone < row; }));
}

std::vector<OperationRow> rows_at(const std::vector<OperationRow>& sent, const QList<int>& wanted) {
    const QSet<int> positions(wanted.begin(), wanted.end());
    std::vector<OperationRow> picked;
    // Matches on the row number stored in the operation, not on its index in `sent`, since the two
    // can differ. The result keeps the order of `sent`.
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(picked),
                 [&positions](const OperationRow& row) { return positions.contains(row.row); });
    return picked;
}

QString document_list(const std::vector<UnsettledOperation>& entries) {
    QStringList documents;
    for (const UnsettledOperation& entry : entries) {
        const QString number = QStringLiteral("№%1").arg(entry.document_id);
        // Several entries can belong to one document, so its number is listed just once, at its
        // first appearance.
        if (!documents.contains(number)) {
            documents.append(number);
        }
    }
    return documents.join(QStringLiteral(", "));
}

} // namespace

bool confirm_unsettled_rows(const PurchaseContext& context, const QString& title,
                            const std::vector<OperationRow>& rows) {
    const UnsettledOperations store(UnsettledOperations::path_in(context.settings().base_dir));
    const std::vector<UnsettledOperation> found = store.matching(rows);
    if (found.empty()) {
        return true;
    }
    const QString text =
        QStringLiteral("Строки таблицы (%1) уже отправлялись в документ %2, но ответ сервера был потерян, и "
                       "неизвестно, добавлены ли они. Проверьте документ %2: если эти позиции уже в нём, "
                       "повторная загрузка добавит их второй раз.\n\nВсё равно загрузить эти строки?")
            .arg(found.size())
            .arg(document_list(found));
    if (prompts::question(context.parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes) {
        return false;
    }
    // Reached after Yes alone, so a refusal leaves the entries on file for the next attempt. A
    // failed write is shown but does not stop the upload.
    const QString error = store.settle(rows);
    if (!error.isEmpty()) {
        prompts::warning(context.parent, title,
                         QStringLiteral("Не удалось обновить список непроверенных строк: %1").arg(error));
    }
    return true;
}

QString keep_unsettled_rows(const PurchaseContext& context, qint64 document_id,
                            const std::vector<OperationRow>& sent, const AddOperationsResult& result,
                            const QList<int>& removed) {
    if (result.rows_unsettled.isEmpty()) {
        return {};
    }
    const QSet<int> gone(removed.begin(), removed.end());
    ProductTable& table = *context.table;
    for (int row : result.rows_unsettled) {
        // The result holds row numbers from before the removal, while the grid already has the new
        // ones. Highlighting by the old number would mark a different row.
        const int place = place_after_removal(row, gone);
        for (int column = 0; column < COLUMN_COUNT; ++column) {
            table.set_cell_highlight(place, column, UNSETTLED_ROW_COLOR);
        }
    }
    QString text =
        QStringLiteral("Ответ сервера на %1 строк потерян, и по сумме документа №%2 нельзя понять, "
                       "добавлены ли они. Эти строки оставлены в таблице и выделены: они могут уже "
                       "быть в документе №%2. Проверьте документ №%2, прежде чем загружать их снова.")
            .arg(result.rows_unsettled.size())
            .arg(document_id);
    const UnsettledOperations store(UnsettledOperations::path_in(context.settings().base_dir));
    // `sent` still carries the old row numbers, so the rows are picked by the untranslated ones
    // here.
    const QString error = store.add(document_id, rows_at(sent, result.rows_unsettled));
    if (!error.isEmpty()) {
        text += QStringLiteral("\nНе удалось запомнить эти строки до следующего запуска: %1").arg(error);
    }
    return text;
}

} // namespace taldor
