// The data exchange commands of the main window and the autosave of its table: thin calls
// into the exchange room.
#include "app/main_window.h"
#include "exchange/excel_commands.h"
#include "exchange/json_commands.h"
#include "exchange/table_autosave.h"

namespace taldor {

void MainWindow::export_json() {
    export_table_json(this, *m_table);
}

void MainWindow::import_json() {
    import_table_json(this, *m_table, [this] { _save_table_autosave(); });
}

void MainWindow::export_excel() {
    export_table_excel(this, *m_table);
}

void MainWindow::import_excel() {
    import_table_excel(this, *m_table, [this] { _save_table_autosave(); });
}

void MainWindow::_start_table_autosave() {
    m_autosave = new TableAutosave(*m_table, autosave_path_for(m_config_path), this);
    m_autosave->restore();
}

void MainWindow::_save_table_autosave() {
    if (m_autosave != nullptr) {
        m_autosave->save_now();
    }
}

} // namespace taldor
