#include "app/main_window.h"
#include "common/ui_prompts.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace taldor {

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
    // 1. The toolbar: fixed at the top, no context menu, so it cannot be hidden.
    _toolbar = new QToolBar(QStringLiteral("Панель действий"), this);
    _toolbar->setIconSize(QSize(16, 16));
    _toolbar->setMovable(false);
    _toolbar->setFloatable(false);
    _toolbar->setAllowedAreas(Qt::TopToolBarArea);
    _toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, _toolbar);

    // 2. Commands 1 to 11.
    ToolbarCommands& c = commands;
    c.add_row = _new_command(QStringLiteral("Добавить строку"), QKeySequence(QStringLiteral("Ctrl+N")),
                             [this] { table->add_empty_row(); });
    c.delete_selected = _new_command(QStringLiteral("Удалить выбранное"), QKeySequence(QKeySequence::Delete),
                                     [this] { table->delete_selected_row(); });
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

    // 3. Window-level registration, so the shortcuts work with no menu open.
    _window_registered_actions = {c.add_row,          c.delete_selected, c.export_json,   c.export_excel,
                                  c.import_json,      c.import_excel,    c.reload_groups, c.reload_partners,
                                  c.reload_purchases, c.print_by_search, c.set_price,     add_to_doc_act};
    c.clear_table =
        _new_command(QStringLiteral("Очистить таблицу"), {}, [this] { _on_clear_table_requested(); });
    _window_registered_actions.append(c.clear_table);
    addActions(_window_registered_actions);

    // 4. The drop-down buttons.
    _add_menu_tool(_toolbar, QStringLiteral("Строки"), {c.add_row, c.delete_selected, c.clear_table});
    _add_menu_tool(_toolbar, QStringLiteral("Файл"),
                   {c.export_json, c.export_excel, c.import_json, c.import_excel});
    _add_menu_tool(_toolbar, QStringLiteral("Обновить"),
                   {c.reload_groups, c.reload_partners, c.reload_purchases});
    _add_menu_tool(_toolbar, QStringLiteral("Номенклатура"), {c.print_by_search, c.set_price});
    _add_column_visibility_controls(_toolbar);

    // 5. "Система".
    c.check_updates =
        _new_command(QStringLiteral("Проверить обновления"), {}, [this] { check_for_updates(false); });
    c.open_settings =
        _new_command(QStringLiteral("Открыть настройки…"), {}, [this] { open_config_dialog(); });
    _add_menu_tool(_toolbar, QStringLiteral("Система"), {c.open_settings, c.check_updates});
}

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

void MainWindow::_refresh_toolbar() {
    for (QAction* action : std::as_const(_window_registered_actions)) {
        removeAction(action);
    }
    _window_registered_actions.removeAll(add_to_doc_act); // the footer's action outlives rebuilds
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        removeToolBar(bar);
        bar->deleteLater();
    }
    const ToolbarCommands old = commands;
    for (QAction* action :
         {old.add_row, old.delete_selected, old.export_json, old.export_excel, old.import_json,
          old.import_excel, old.reload_groups, old.reload_partners, old.reload_purchases, old.print_by_search,
          old.set_price, old.clear_table, old.check_updates, old.open_settings}) {
        delete action;
    }
    commands = {};
    _window_registered_actions.clear();
    _column_actions.clear();
    _toolbar = nullptr;
    _setup_toolbar();
    _refresh_column_actions_state();
}

void MainWindow::_on_clear_table_requested() {
    if (table->rowCount() == 0) {
        table->clear_rows();
        return;
    }
    const auto answer = prompts::question(this, QStringLiteral("Очистить таблицу"),
                                          QStringLiteral("Удалить все строки из таблицы?"),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    table->clear_rows();
    prompts::information(this, QStringLiteral("Очистка"),
                         QStringLiteral("Таблица очищена. Добавьте новые строки или импортируйте данные."));
}

} // namespace taldor
