/*
 * Fills the empty barcode cells of the product table after a confirmation. The order matters: back
 * up the table, collect the rows, request the barcodes, write them in, save, and only then report
 * failures. Every step reaches the table, settings and API through the shared PurchaseContext.
 */
#include "purchase/barcode_command.h"

#include "common/ui_prompts.h"
#include "product_table/columns.h"
#include "product_table/product_table.h"
#include "purchase/barcode_generation.h"
#include "purchase/table_backup.h"
#include "service/blocking_call.h"

namespace taldor {

namespace {

const QString TITLE = QStringLiteral("Generate Barcodes");

} // namespace

BarcodeCommand::BarcodeCommand(PurchaseContext context) : m_context(std::move(context)) {}

// Only an explicit Yes goes on; any other answer leaves the table untouched.
void BarcodeCommand::on_generate_barcodes_requested() {
    if (prompts::question(m_context.parent, QStringLiteral("Генерация штрихкодов"),
                          QStringLiteral("Сгенерировать штрихкоды для всех позиций без штрихкода?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
        return;
    }
    generate_barcodes_for_empty();
}

void BarcodeCommand::generate_barcodes_for_empty() {
    ProductTable* table = m_context.table;
    // An empty result from the backup stops the command before any cell is changed.
    if (backup_table(m_context.parent, *table, m_context.settings().base_dir,
                     QStringLiteral("before_generate_barcodes"))
            .isEmpty()) {
        return;
    }
    std::vector<int> rows_to_fill;
    for (int row = 0; row < table->rowCount(); ++row) {
        // A cell holding only white space counts as empty and will be overwritten.
        if (table->get_text(row, COL_BARCODE).trimmed().isEmpty()) {
            rows_to_fill.push_back(row);
        }
    }
    if (rows_to_fill.empty()) {
        prompts::information(m_context.parent, TITLE, QStringLiteral("No empty barcode cells found."));
        return;
    }
    // The callback captures the client's pointer and its own copy of the row numbers, and touches
    // neither the table nor other widgets. Results are written to the table only after the call
    // has returned.
    ApiClient* api = &m_context.api();
    const BarcodeGenerationOutcome outcome =
        call_api_blocking(m_context.parent, TITLE,
                          QStringLiteral("Generating %1 barcode(s) in batches...").arg(rows_to_fill.size()),
                          [api, rows_to_fill] { return generate_barcodes(*api, rows_to_fill); });
    // Barcodes are placed by the row numbers collected earlier, so the rows must keep their
    // positions until this loop ends.
    for (const auto& [row, barcode] : outcome.generated) {
        table->set_text(row, COL_BARCODE, barcode);
    }
    // Saving comes before the failure check, so a partly successful run keeps the barcodes it did
    // obtain.
    save_table_now(m_context);
    if (outcome.failed.empty()) {
        return;
    }
    QStringList lines;
    // Lists at most five failures, with rows counted from 1 for the user: seven failures give five
    // lines and then "...".
    for (size_t index = 0; index < outcome.failed.size() && index < 5; ++index) {
        lines.append(QStringLiteral("Row %1: %2")
                         .arg(outcome.failed[index].first + 1)
                         .arg(outcome.failed[index].second));
    }
    if (outcome.failed.size() > 5) {
        lines.append(QStringLiteral("..."));
    }
    prompts::warning(m_context.parent, TITLE, lines.join(u'\n'));
}

} // namespace taldor
