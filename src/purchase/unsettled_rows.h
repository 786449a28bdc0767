#pragma once

#include "purchase/purchase_context.h"
#include "purchase/purchase_operations.h"

#include <QList>
#include <QString>
#include <vector>

namespace taldor {

// Rows whose operations may already be in a document (their batch's answer was lost and the
// document's amount could not tell), on the window: they stay in the grid, highlighted, and are
// kept on file (UnsettledOperations) until the user chooses to send them again.

// Before operations of `rows` are sent: when some of them are on file as unsettled, asks in a
// box titled `title` whether to send them anyway (No preselected). Yes forgets them on file
// and gives true; anything else gives false. True at once when none is on file.
bool confirm_unsettled_rows(const PurchaseContext& context, const QString& title,
                            const std::vector<OperationRow>& rows);

// After operations were added and the rows in `removed` left the grid: highlights the rows of
// `result.rows_unsettled` (at their places after the removal) and puts their operations on
// file for `document_id`. Gives the paragraph the final report adds (names the document and
// asks to check it), or empty text when no row is unsettled.
QString keep_unsettled_rows(const PurchaseContext& context, qint64 document_id,
                            const std::vector<OperationRow>& sent, const AddOperationsResult& result,
                            const QList<int>& removed);

} // namespace taldor
