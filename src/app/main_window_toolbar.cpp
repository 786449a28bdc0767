/*
 * Builds the window's command toolbar and rebuilds it when the settings change. _setup_toolbar
 * creates the actions through _new_command, registers most of them on the window and groups them
 * under drop-down buttons made by _add_menu_tool. The action pointers are kept in `m_commands` and
 * `m_window_registered_actions`, which _refresh_toolbar uses to take the old set apart before it
 * calls _setup_toolbar again. The footer's action `m_add_to_doc_act` has to exist before the first
 * setup, because it is registered together with the others. The remaining methods carry out the
 * row commands that need more than one call on the table.
 */
#include "app/main_window.h"
#include "common/ui_prompts.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace taldor {

// The window is both the parent and the receiver of the new action. A shortcut does not work yet
// at this point: Qt activates it only once the action has been added to a widget, which
// _setup_toolbar does. Passing `{}` as the shortcut leaves the action without one.
QAction* MainWindow::_new_command(const QString& text, const QKeySequence& shortcut,
                                  const std::function<void()>& handler) {
    auto* action = new QAction(text, this);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void MainWindow::_setup_toolbar() {
    // The toolbar is fixed at the top and has no context menu, so it cannot be moved or hidden.
    m_toolbar = new QToolBar(QStringLiteral("Панель действий"), this);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setAllowedAreas(Qt::TopToolBarArea);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    // The commands of the row, file, reload and catalogue menus, with their shortcuts.
    ToolbarCommands& c = m_commands;
    // `c` refers to `m_commands`, so these assignments are what _refresh_toolbar later finds and
    // deletes. A command added here also belongs in the list there, or its old action would stay
    // with the window after every rebuild.
    c.add_row = _new_command(QStringLiteral("Добавить строку"), QKeySequence(QStringLiteral("Ctrl+N")),
                             [this] { _add_row_keeping_column(); });
    c.delete_selected = _new_command(QStringLiteral("Удалить выбранное"), QKeySequence(QKeySequence::Delete),
                                     [this] { m_table->delete_selected_row(); });
    c.export_json = _new_command(QStringLiteral("Экспорт JSON"), QKeySequence(QStringLiteral("Ctrl+S")),
                                 [this] { export_json(); });
    c.export_excel = _new_command(QStringLiteral("Экспорт Excel"), QKeySequence(QStringLiteral("Ctrl+E")),
                                  [this] { export_excel(); });
    c.import_json = _new_command(QStringLiteral("Импорт JSON"), QKeySequence(QStringLiteral("Ctrl+O")),
                                 [this] { import_json(); });
    c.import_excel = _new_command(QStringLiteral("Импорт из Excel"), QKeySequence(QStringLiteral("Ctrl+I")),
                                  [this] { import_excel(); });
    c.reload_groups = _new_command(QStringLiteral("Обновить группы"), {}, [this] { reload_groups(); });
    c.reload_partners = _new_command(QStringLiteral("Обновить партнёров"), {}, [this] { reload_partners(); });
    c.reload_purchases =
        _new_command(QStringLiteral("Обновить поступления"), {}, [this] { reload_purchase_docs(); });
    c.print_by_search =
        _new_command(QStringLiteral("Печать (поиск)"), {}, [this] { _open_print_by_search_dialog(); });
    c.print_by_search->setToolTip(
        QStringLiteral("Поиск товара по штрихкоду или коду и печать этикетки, не изменяя данные"));
    c.set_price =
        _new_command(QStringLiteral("Установка цены на товар"), {}, [this] { _open_set_price_dialog(); });

    // Registered on the window as well, so their shortcuts work while no menu is open; the
    // footer's "Добавить в документ" and "Очистить таблицу" too.
    m_window_registered_actions = {c.add_row,          c.delete_selected, c.export_json,   c.export_excel,
                                   c.import_json,      c.import_excel,    c.reload_groups, c.reload_partners,
                                   c.reload_purchases, c.print_by_search, c.set_price,     m_add_to_doc_act};
    c.clear_table =
        _new_command(QStringLiteral("Очистить таблицу"), {}, [this] { _on_clear_table_requested(); });
    // Created after the list above was filled, so it is appended separately, and before addActions
    // so that the window gets it too.
    m_window_registered_actions.append(c.clear_table);
    addActions(m_window_registered_actions);

    // The drop-down buttons, in the order the user reads them.
    _add_menu_tool(m_toolbar, QStringLiteral("Строки"), {c.add_row, c.delete_selected, c.clear_table});
    _add_menu_tool(m_toolbar, QStringLiteral("Файл"),
                   {c.export_json, c.export_excel, c.import_json, c.import_excel});
    _add_menu_tool(m_toolbar, QStringLiteral("Обновить"),
                   {c.reload_groups, c.reload_partners, c.reload_purchases});
    _add_menu_tool(m_toolbar, QStringLiteral("Номенклатура"), {c.print_by_search, c.set_price});
    _add_column_visibility_controls(m_toolbar);

    // "Система" comes last; its commands are reached through its menu only.
    c.check_updates =
        _new_command(QStringLiteral("Проверить обновления"), {}, [this] { check_for_updates(false); });
    c.open_settings =
        _new_command(QStringLiteral("Открыть настройки…"), {}, [this] { open_config_dialog(); });
    _add_menu_tool(m_toolbar, QStringLiteral("Система"), {c.open_settings, c.check_updates});
}

// The ownership runs from the toolbar to the button to the menu, so deleting the bar frees both.
// setMenu does not take ownership, which is why the menu gets the button as its parent. The
// actions still belong to the window. InstantPopup opens the menu on a plain click, as the button
// has no action of its own.
QToolButton* MainWindow::_add_menu_tool(QToolBar* toolbar, const QString& title,
                                        const QList<QAction*>& actions) {
    auto* button = new QToolButton(toolbar);
    button->setText(title);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    menu->addActions(actions);
    button->setMenu(menu);
    toolbar->addWidget(button);
    return button;
}

// Takes everything down in order: actions off the window, bars removed, actions deleted, pointers
// cleared; only then is the toolbar built anew. The footer's action is taken off the window as
// well, and _setup_toolbar adds it back.
void MainWindow::_refresh_toolbar() {
    for (QAction* action : std::as_const(m_window_registered_actions)) {
        removeAction(action);
    }
    m_window_registered_actions.removeAll(m_add_to_doc_act); // the footer's action outlives rebuilds
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        removeToolBar(bar);
        // Deletion waits for the event loop, because the rebuild can be started from a menu of
        // this very bar: the settings command leads here through open_config_dialog.
        bar->deleteLater();
    }
    const ToolbarCommands old = m_commands;
    // These actions are children of the window, so removing the bars does not free them; without
    // this loop each rebuild would leave another set behind.
    for (QAction* action :
         {old.add_row, old.delete_selected, old.export_json, old.export_excel, old.import_json,
          old.import_excel, old.reload_groups, old.reload_partners, old.reload_purchases, old.print_by_search,
          old.set_price, old.clear_table, old.check_updates, old.open_settings}) {
        delete action;
    }
    // Clears the pointers to the deleted actions before _setup_toolbar fills them again.
    m_commands = {};
    m_window_registered_actions.clear();
    m_column_actions.clear();
    m_toolbar = nullptr;
    _setup_toolbar();
    _refresh_column_actions_state();
}

// "Добавить строку" makes the new row current in the column that was current (the barcode
// column when none was), with the grid holding the keyboard: scanning, Return, Ctrl+N and the
// next scan fill a receipt row by row without the mouse.
void MainWindow::_add_row_keeping_column() {
    // Read before the row is added, so that the column is the one the user was in. With cell (4,
    // 2) current and the new row at 5, the cell (5, 2) becomes current.
    const QModelIndex current = m_table->currentIndex();
    const int column = current.isValid() ? current.column() : COL_BARCODE;
    const int row = m_table->add_empty_row();
    m_table->setFocus(Qt::ShortcutFocusReason);
    m_table->setCurrentIndex(m_table->model()->index(row, column));
}

void MainWindow::_on_clear_table_requested() {
    // An empty table has no rows to lose, so clear_rows runs without a question or a closing
    // message.
    if (m_table->rowCount() == 0) {
        m_table->clear_rows();
        return;
    }
    // "No" is the default button, so pressing Enter by reflex keeps the rows.
    const auto answer = prompts::question(this, QStringLiteral("Очистить таблицу"),
                                          QStringLiteral("Удалить все строки из таблицы?"),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    m_table->clear_rows();
    prompts::information(this, QStringLiteral("Очистка"),
                         QStringLiteral("Таблица очищена. Добавьте новые строки или импортируйте данные."));
}

} // namespace taldor
