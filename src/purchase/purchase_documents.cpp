/*
 * Moves the grid's rows into a purchase document. The command asks the user, takes a snapshot of
 * the rows, gets a document from ensure_purchase_document, sends the rows through add_operations,
 * then removes the accepted rows and reports the outcome. The selection in the document list is
 * the shared state: it is read first to decide whether a document must be created, and set again
 * by the reloads that follow. Service calls run behind a busy dialog on copied data, while widgets
 * are read and changed outside those calls.
 */
#include "purchase/purchase_documents.h"

#include "common/clock.h"
#include "common/error_text.h"
#include "common/numbers.h"
#include "common/ui_prompts.h"
#include "product_table/product_table.h"
#include "purchase/purchase_document.h"
#include "purchase/reference_data.h"
#include "purchase/selection.h"
#include "purchase/unsettled_rows.h"
#include "service/api_client.h"
#include "service/blocking_call.h"

#include <QSet>

namespace taldor {

namespace {

const QString ADD_TITLE = QStringLiteral("Добавление в документ");

// The fallback applies only when configured_id gives no value; a value of 0 that it does give is
// kept.
qint64 integer_setting(const QString& text, qint64 fallback) {
    const std::optional<qint64> value = configured_id(text);
    return value.value_or(fallback);
}

} // namespace

QString error_snippet(const QStringList& errors) {
    // mid() stops at the end of the list, so fewer than five errors need no check. No errors give
    // empty text, which the callers test before adding a line feed.
    QString snippet = errors.mid(0, 5).join(u'\n');
    if (errors.size() > 5) {
        snippet += QStringLiteral("\n...");
    }
    return snippet;
}

QString with_paragraph(const QString& text, const QString& paragraph) {
    return paragraph.isEmpty() ? text : text + QStringLiteral("\n\n") + paragraph;
}

PurchaseDocumentHeader document_header(const PurchaseSettings& settings, qint64 stock_id,
                                       std::optional<qint64> selected_partner, qint64 date) {
    PurchaseDocumentHeader header;
    header.date = date;
    // A selected partner wins over the configured one; the setting is read only when nothing is
    // selected.
    header.partner_id = selected_partner ? *selected_partner : integer_setting(settings.partner_id, 1);
    header.stock_id = stock_id;
    header.currency_id = integer_setting(settings.currency_id, 1);
    // Falling back to 0 lets an unset price type and a configured 0 share one path: both become 1
    // on the next line.
    const qint64 price_type = integer_setting(settings.price_type_id, 0);
    header.price_type_id = price_type == 0 ? 1 : price_type;
    header.vat_calculation_type = integer_setting(settings.vat_calculation_type, 1);
    header.attached_user_id = integer_setting(settings.attached_user_id, 1);
    return header;
}

PurchaseDocuments::PurchaseDocuments(PurchaseContext context) : m_context(std::move(context)) {}

std::optional<qint64> PurchaseDocuments::ensure_purchase_document(qint64 stock_id) {
    // With a document selected nothing is sent, and `stock_id` plays no part.
    if (const std::optional<qint64> selected = selected_purchase_doc_id(m_context.purchase_combo)) {
        return selected;
    }
    // Settings, partner and time are read before the call starts; the finished body is then copied
    // into the lambda, so the call itself needs no widget.
    const PurchaseDocumentHeader header = document_header(
        m_context.settings(), stock_id, selected_id(m_context.partner_combo), local_now().toSecsSinceEpoch());
    ApiClient* api = &m_context.api();
    nlohmann::json answer;
    try {
        answer = call_api_blocking(m_context.parent, QStringLiteral("Create Document"),
                                   QStringLiteral("Создание документа поступления..."),
                                   [api, body = purchase_document_body(header)] {
                                       return api->post_json("/v1/DocPurchase/Add", body);
                                   });
    } catch (const std::exception& failure) {
        const QString text =
            QStringLiteral("Не удалось создать документ: %1").arg(error_text(std::current_exception()));
        // When the answer cannot have been lost there is no doubtful document to look for, so the
        // list is not reloaded.
        if (!answer_may_be_lost(failure)) {
            prompts::critical(m_context.parent, QStringLiteral("Документ"), text);
            return std::nullopt;
        }
        // The service may have created the document before the answer was lost.
        ReferenceData(m_context).reload_purchase_docs(true);
        // Shown after the reload because the text says the list has been refreshed. No ID is known
        // here, so none is returned and the caller sends no rows.
        prompts::critical(
            m_context.parent, QStringLiteral("Документ"),
            with_paragraph(text, QStringLiteral("Ответ сервера потерян: пустой документ поступления "
                                                "мог быть всё же создан. Список документов обновлён — "
                                                "проверьте его, прежде чем создавать новый документ.")));
        return std::nullopt;
    } catch (...) {
        // Takes exceptions not derived from std::exception, which answer_may_be_lost cannot
        // examine.
        prompts::critical(
            m_context.parent, QStringLiteral("Документ"),
            QStringLiteral("Не удалось создать документ: %1").arg(error_text(std::current_exception())));
        return std::nullopt;
    }
    const NewDocumentId created = read_new_document_id(answer);
    if (!created.id) {
        prompts::warning(m_context.parent, QStringLiteral("Документ"), created.warning);
        return std::nullopt;
    }
    // Asks for the new document to be selected, so that the next call can find it in the list
    // instead of creating another one.
    ReferenceData(m_context).reload_purchase_docs(true, QVariant(*created.id));
    return created.id;
}

AddOperationsResult PurchaseDocuments::add_operations(qint64 document_id,
                                                      const std::vector<OperationRow>& rows,
                                                      const QString& title, const QString& message) {
    ApiClient* api = &m_context.api();
    // The lambda holds its own copy of `rows` but only a pointer to the client, which must stay
    // alive until this blocking call returns.
    return call_api_blocking(m_context.parent, title, message,
                             [api, rows, document_id](const ProgressCallback& progress) {
                                 return add_purchase_operations(*api, rows, document_id, progress);
                             });
}

void PurchaseDocuments::on_add_to_document_requested() {
    if (m_context.table->rowCount() == 0) {
        prompts::information(m_context.parent, ADD_TITLE, QStringLiteral("Таблица не содержит данных."));
        return;
    }
    if (prompts::question(
            m_context.parent, ADD_TITLE,
            QStringLiteral("Добавить строки таблицы в текущий документ без повторного импорта?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
        return;
    }
    add_rows_to_document();
}

void PurchaseDocuments::add_rows_to_document() {
    const std::optional<qint64> stock_id = selected_id(m_context.stock_combo);
    // A stock ID of 0 counts as no stock, as it does in ReferenceData::reload_purchase_docs.
    if (!stock_id || *stock_id == 0) {
        prompts::warning(m_context.parent, ADD_TITLE, QStringLiteral("Сначала выберите склад."));
        return;
    }
    ProductTable* table = m_context.table;
    // The result names rows by their position in this snapshot, and remove_rows receives those
    // numbers. Rows must therefore not be added, removed or reordered in the grid between here and
    // the removal.
    const std::vector<OperationRow> rows =
        operation_rows_snapshot(table->iterate_rows(), table->grid_settings());
    // Asked before ensure_purchase_document, so declining creates no document.
    if (!confirm_unsettled_rows(m_context, ADD_TITLE, rows)) {
        return;
    }
    const std::optional<qint64> document_id = ensure_purchase_document(*stock_id);
    if (!document_id) {
        return;
    }
    if (!has_operation_rows(rows)) {
        prompts::information(m_context.parent, ADD_TITLE,
                             QStringLiteral("Нет строк с ID и количеством больше нуля для добавления."));
        return;
    }
    AddOperationsResult result;
    try {
        result = add_operations(*document_id, rows, QStringLiteral("Добавление операций"),
                                QStringLiteral("Добавление строк в документ..."));
    } catch (...) {
        // Only a failure of the whole call arrives here, and the grid is left as it was; failed
        // batches are reported in `add_errors` of a normal result.
        prompts::warning(
            m_context.parent, QStringLiteral("Добавление операций"),
            QStringLiteral("Не удалось добавить позиции: %1").arg(error_text(std::current_exception())));
        return;
    }
    // Counts distinct row numbers, so a repeated number would not inflate the total shown to the
    // user.
    const qsizetype removed = QSet<int>(result.rows_successful.begin(), result.rows_successful.end()).size();
    table->remove_rows(result.rows_successful);
    // Receives the removed rows as well, because the positions in `rows` and `result` date from
    // before the removal.
    const QString unsettled =
        keep_unsettled_rows(m_context, *document_id, rows, result, result.rows_successful);
    save_table_now(m_context);

    const QString snippet = error_snippet(result.add_errors);
    // This branch has no need of the `unsettled` text: a batch with unsettled rows also leaves an
    // entry in `add_errors`, so it leads to one of the other two.
    if (result.add_errors.isEmpty() && result.total_added > 0) {
        prompts::information(m_context.parent, ADD_TITLE,
                             QStringLiteral("Документ №%1 обновлён. Добавлено %2 операций. Удалено %3 строк.")
                                 .arg(*document_id)
                                 .arg(result.total_added)
                                 .arg(removed));
    } else if (result.total_added > 0) {
        QString text = QStringLiteral("Часть строк успешно добавлена, однако возникли ошибки.");
        if (!snippet.isEmpty()) {
            text += u'\n' + snippet;
        }
        prompts::information(m_context.parent, QStringLiteral("Частичное добавление"),
                             with_paragraph(text, unsettled));
    } else {
        QString text = QStringLiteral("Не удалось добавить операции.");
        if (!snippet.isEmpty()) {
            text += u'\n' + snippet;
        }
        prompts::warning(m_context.parent, ADD_TITLE, with_paragraph(text, unsettled));
    }
    // Runs after each of the three outcomes and keeps this document selected, so further rows go
    // to the same one.
    ReferenceData(m_context).reload_purchase_docs(true, QVariant(*document_id));
}

} // namespace taldor
