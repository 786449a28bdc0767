#pragma once

#include "purchase/purchase_context.h"
#include "purchase/purchase_document.h"
#include "purchase/purchase_operations.h"

#include <QString>
#include <optional>

namespace taldor {

// The purchase document on the window: finding or creating the document the rows go to, and
// the command "Добавить в документ", which adds rows that already carry item IDs to it.
class PurchaseDocuments {
public:
    explicit PurchaseDocuments(PurchaseContext context);

    // The selected document's ID, or a new document's for `stock_id` (created behind a busy
    // dialog, then selected in the document list). None when creation failed; the user has
    // been told why.
    std::optional<qint64> ensure_purchase_document(qint64 stock_id);

    // Adds the operations of `rows` (a snapshot of the grid) to `document_id` behind a busy
    // dialog titled `title` with `message`, its progress shown. Throws what the call throws.
    AddOperationsResult add_operations(qint64 document_id, const std::vector<OperationRow>& rows,
                                       const QString& title, const QString& message);

    // "Добавить в документ": asks, then add_rows_to_document.
    void on_add_to_document_requested();
    // Adds the grid's rows with IDs to the current (or a new) document and removes the rows of
    // the accepted batches.
    void add_rows_to_document();

private:
    PurchaseContext m_context;
};

// The first five error lines joined by line feeds, then "..." when there are more.
QString error_snippet(const QStringList& errors);

// `text`, then an empty line and `paragraph` when there is one.
QString with_paragraph(const QString& text, const QString& paragraph);

// The header of a new document from the settings, the selected partner and the price type.
PurchaseDocumentHeader document_header(const PurchaseSettings& settings, qint64 stock_id,
                                       std::optional<qint64> selected_partner, qint64 date);

} // namespace taldor
