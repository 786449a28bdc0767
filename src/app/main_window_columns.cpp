#include "app/main_window.h"
#include "common/logging.h"

#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <nlohmann/json.hpp>

namespace taldor {

namespace {

const QString kTableSection = QStringLiteral("table");
const QString kColumnStateKey = QStringLiteral("column_state");

} // namespace

void MainWindow::_add_column_visibility_controls(QToolBar* bar) {
    auto* button = new QToolButton(bar);
    button->setText(QStringLiteral("Колонки"));
    button->setToolTip(QStringLiteral("Показать/скрыть колонки"));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    _column_actions.clear();
    for (int column = 0; column < table->headers.size(); ++column) {
        QAction* action = menu->addAction(table->headers.at(column));
        action->setCheckable(true);
        action->setChecked(!table->isColumnHidden(column));
        if (required_columns.contains(column)) {
            action->setEnabled(false);
        } else {
            connect(action, &QAction::toggled, this,
                    [this, column](bool checked) { table->setColumnHidden(column, !checked); });
        }
        _column_actions.insert(column, action);
    }
    button->setMenu(menu);
    bar->addWidget(button);
}

void MainWindow::_apply_table_column_config() {
    if (!config.has_section(kTableSection)) {
        return;
    }
    const QString text = config.value(kTableSection, kColumnStateKey).value_or(QString()).trimmed();
    if (text.isEmpty()) {
        return;
    }
    nlohmann::ordered_json state;
    try {
        state = nlohmann::ordered_json::parse(text.toStdString());
    } catch (const std::exception& error) {
        log().warning(QStringLiteral("Не удалось разобрать сохранённые параметры колонок: ") +
                      QString::fromUtf8(error.what()));
        return;
    }
    _applying_column_state = true;
    try {
        table->apply_column_state(state, required_columns);
    } catch (...) {
        _applying_column_state = false;
        throw;
    }
    _applying_column_state = false;
}

void MainWindow::_initialize_column_state_tracking() {
    connect(table, &ProductTable::columnVisibilityChanged, this,
            &MainWindow::_on_table_column_visibility_changed);
    connect(table, &ProductTable::columnWidthChanged, this, &MainWindow::_on_table_column_width_changed);
    _refresh_column_actions_state();
}

void MainWindow::_on_table_column_visibility_changed(int column, bool visible) {
    if (_applying_column_state) {
        return;
    }
    if (QAction* action = _column_actions.value(column);
        action != nullptr && action->isChecked() != visible) {
        const QSignalBlocker blocker(action);
        action->setChecked(visible);
    }
    _schedule_column_state_save();
}

void MainWindow::_on_table_column_width_changed(int, int) {
    if (_applying_column_state) {
        return;
    }
    _schedule_column_state_save();
}

void MainWindow::_schedule_column_state_save() {
    if (_applying_column_state) {
        return;
    }
    _column_state_save_timer->start(); // restarts a running timer
}

void MainWindow::_refresh_column_actions_state() {
    for (auto it = _column_actions.cbegin(); it != _column_actions.cend(); ++it) {
        const bool visible = !table->isColumnHidden(it.key());
        if (it.value()->isChecked() != visible) {
            const QSignalBlocker blocker(it.value());
            it.value()->setChecked(visible);
        }
    }
}

void MainWindow::_save_table_column_state() {
    if (_applying_column_state || table == nullptr) {
        return;
    }
    QString text;
    try {
        text = table->column_state_text();
    } catch (const std::exception& error) {
        log().debug(QStringLiteral("Не удалось получить состояние колонок: ") +
                    QString::fromUtf8(error.what()));
        return;
    }
    _column_state_save_timer->stop();
    config.set_value(kTableSection, kColumnStateKey, text);
    try {
        update_config_file(config_path, [&text](IniDocument& file) {
            file.set_value(kTableSection, kColumnStateKey, text);
        });
    } catch (const ConfigError& error) {
        log().warning(QStringLiteral("Не удалось сохранить параметры колонок: ") + error.message());
    }
}

} // namespace taldor
