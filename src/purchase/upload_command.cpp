/*
 * Runs the upload as one sequence on the GUI thread, with the item import going through
 * call_api_blocking. Each check can stop it before the next stage starts, and the IDs that the
 * import writes into the grid are read back by a second snapshot to build the operations. The row
 * numbers in the result refer to that snapshot, so the grid must keep its rows until the labels
 * are done. After that the uploaded rows are removed, the table is saved and one of three reports
 * is shown.
 */
#include "purchase/upload_command.h"

#include "common/error_text.h"
#include "common/ui_prompts.h"
#include "product_table/columns.h"
#include "product_table/product_table.h"
#include "purchase/item_import.h"
#include "purchase/purchase_documents.h"
#include "purchase/reference_data.h"
#include "purchase/selection.h"
#include "purchase/table_backup.h"
#include "purchase/unsettled_rows.h"
#include "purchase/upload_labels.h"
#include "purchase/upload_validation.h"
#include "service/blocking_call.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

namespace taldor {

namespace {

const QString UPLOAD_TITLE = QStringLiteral("Импорт");

} // namespace

UploadCommand::UploadCommand(PurchaseContext context) : m_context(std::move(context)) {}

void UploadCommand::on_upload_requested() {
    if (prompts::question(m_context.parent, QStringLiteral("Импорт"),
                          QStringLiteral("Отправить текущий документ на импорт и поступление?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
        return;
    }
    upload_to_kolvex();
}

// Lets the worker import the items while their IDs reach the grid through queued calls. Both exits
// deliver the calls still waiting, so a caller can read the ID column as soon as this returns.
bool UploadCommand::import_items() {
    const PurchaseSettings settings = m_context.settings();
    ProductTable* table = m_context.table;
    ApiClient* api = &m_context.api();
    // The worker hands each batch's IDs over; they are written here, on the GUI thread, while
    // the busy dialog waits, so the grid holds every ID assigned before a failure.
    QPointer<ProductTable> target(table);
    const auto write_ids = [target](const AssignedIds& assigned) {
        // Touching the grid from the worker thread is not allowed in Qt, so the write is posted to
        // the grid's own thread. The IDs are captured by value because the worker goes on without
        // waiting for the write.
        QMetaObject::invokeMethod(
            target.data(),
            [target, assigned] {
                if (!target) {
                    return;
                }
                for (const auto& [row, id] : assigned) {
                    target->set_text(row, COL_ID, id);
                }
            },
            Qt::QueuedConnection);
    };
    try {
        // The row snapshot is taken while the lambda is built, on the GUI thread and before the
        // call starts, so the worker reads the copy and not the grid.
        call_api_blocking(m_context.parent, QStringLiteral("Upload"),
                          QStringLiteral("Импорт товаров из Excel..."),
                          [api, rows = import_rows_snapshot(table->iterate_rows()), import = settings.import,
                           write_ids](const ProgressCallback& progress) {
                              import_and_match_until_ids(*api, rows, import, write_ids, progress);
                          });
    } catch (...) {
        // ID writes posted just before the failure may still be in the queue. They are delivered
        // now, so that the save on the next line includes them.
        QCoreApplication::sendPostedEvents(table, QEvent::MetaCall);
        save_table_now(m_context);
        prompts::warning(m_context.parent, QStringLiteral("Import"), error_text(std::current_exception()));
        return false;
    }
    // Without this, the last batch's IDs could still be queued when upload_to_kolvex takes its
    // operation snapshot, and those rows would be read without their IDs.
    QCoreApplication::sendPostedEvents(table, QEvent::MetaCall);
    return true;
}

void UploadCommand::upload_to_kolvex() {
    ProductTable* table = m_context.table;
    const PurchaseSettings settings = m_context.settings();
    // An empty result means there is no backup, and nothing is sent without one.
    if (backup_table(m_context.parent, *table, settings.base_dir, QStringLiteral("before_upload"))
            .isEmpty()) {
        return;
    }
    const QString problems = prevalidate_table(*table, settings.import.comparation_value);
    if (!problems.isEmpty()) {
        prompts::warning(m_context.parent, QStringLiteral("Missing Required Fields"), problems);
        return;
    }
    // An ID of 0 counts as no selection, the same as an empty optional.
    const std::optional<qint64> stock_id = selected_id(m_context.stock_combo);
    if (!stock_id || *stock_id == 0) {
        prompts::warning(m_context.parent, QStringLiteral("Upload"),
                         QStringLiteral("Please select a stock at the top first."));
        return;
    }
    // Asked before a document is ensured and before items are imported, so that answering No ends
    // the upload with neither done.
    if (!confirm_unsettled_rows(m_context, UPLOAD_TITLE,
                                operation_rows_snapshot(table->iterate_rows(), table->grid_settings()))) {
        return;
    }
    PurchaseDocuments documents(m_context);
    const std::optional<qint64> document_id = documents.ensure_purchase_document(*stock_id);
    if (!document_id) {
        return;
    }
    if (!import_items()) {
        return;
    }
    // The import may have given rows the IDs of items still waiting to be checked.
    const std::vector<OperationRow> rows =
        operation_rows_snapshot(table->iterate_rows(), table->grid_settings());
    // This check uses the snapshot taken after the import. Entries accepted at the first question
    // were settled there, so normally just rows with newly assigned IDs can raise it again.
    if (!confirm_unsettled_rows(m_context, UPLOAD_TITLE, rows)) {
        return;
    }

    // An error escaping here is an internal fault: it goes to the uncaught-error hook.
    const AddOperationsResult result =
        documents.add_operations(*document_id, rows, QStringLiteral("Add Operations"),
                                 QStringLiteral("Adding purchase operations..."));

    // Must come before remove_rows: the label step reads ID, quantity and other cells by the row
    // numbers in `result`, which would point at other rows after the removal.
    if (result.total_added > 0) {
        print_upload_labels(m_context, result);
    }

    const QString errors = error_snippet(result.add_errors);
    // Full success needs both conditions: no batch error and at least one operation added. Errors
    // together with added operations lead to the partial branch, and nothing added leads to the
    // last one.
    if (result.add_errors.isEmpty() && result.total_added > 0) {
        const qsizetype count = result.rows_in_ops.size();
        table->remove_rows(result.rows_in_ops);
        save_table_now(m_context);
        prompts::information(m_context.parent, QStringLiteral("Загрузка завершена"),
                             QStringLiteral("Документ №%1 обновлён. Удалено %2 обработанных строк.")
                                 .arg(*document_id)
                                 .arg(count));
    } else if (result.total_added > 0) {
        // The accepted batches' operations are in the document now: their rows go, so that
        // uploading again sends only what failed.
        const qsizetype removed =
            QSet<int>(result.rows_successful.begin(), result.rows_successful.end()).size();
        // The removal comes first because keep_unsettled_rows expects the grid without these rows
        // and works out the new places from the same list. The save follows both changes.
        table->remove_rows(result.rows_successful);
        const QString unsettled =
            keep_unsettled_rows(m_context, *document_id, rows, result, result.rows_successful);
        save_table_now(m_context);
        // The error text is filled in last, so a percent sign followed by a digit inside it is not
        // taken for a placeholder by a later arg call.
        prompts::information(m_context.parent, QStringLiteral("Частичная загрузка"),
                             with_paragraph(QStringLiteral("Документ №%1 обновлён. Добавлено %2 операций. "
                                                           "Удалено %3 строк; строки с ошибками остались в "
                                                           "таблице.\n%4")
                                                .arg(*document_id)
                                                .arg(result.total_added)
                                                .arg(removed)
                                                .arg(errors),
                                            unsettled));
    } else {
        // No row left the grid in this branch, so the removed list is empty and the row numbers
        // still hold as they are.
        const QString unsettled = keep_unsettled_rows(m_context, *document_id, rows, result, {});
        save_table_now(m_context);
        prompts::warning(
            m_context.parent, QStringLiteral("Добавление операций"),
            with_paragraph(QStringLiteral("Не удалось добавить операции поступления.\n%1").arg(errors),
                           unsettled));
    }
    // Runs after all three reports, the failed one included; the early returns above skip it.
    ReferenceData(m_context).reload_purchase_docs(true, QVariant(*document_id));
}

} // namespace taldor
