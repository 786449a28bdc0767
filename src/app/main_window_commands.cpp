// Commands of the main window that the service, label, exchange and update subsystems carry
// out. Until a subsystem is wired in here, its commands do nothing.
#include "app/main_window.h"

namespace taldor {

void MainWindow::_on_stock_changed(int) {}
void MainWindow::_on_barcode_entered(int, const QString&) {}
void MainWindow::_on_code_entered(int, const QString&) {}
void MainWindow::_on_generate_barcodes_requested() {}
void MainWindow::_on_upload_requested() {}
void MainWindow::_on_add_to_document_requested() {}
void MainWindow::reload_groups() {}
void MainWindow::reload_partners() {}
void MainWindow::reload_purchase_docs() {}
void MainWindow::_open_print_by_search_dialog() {}
void MainWindow::_open_set_price_dialog() {}
void MainWindow::export_json() {}
void MainWindow::export_excel() {}
void MainWindow::import_json() {}
void MainWindow::import_excel() {}
void MainWindow::check_for_updates(bool) {}

} // namespace taldor
