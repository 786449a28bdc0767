/*
 * Carries the column layout between the table, the column menu and the JSON text stored under the
 * table section. The stored layout is applied first, the menu is built from the result, and the
 * table's change signals are connected last. From then on a change restarts a single-shot timer,
 * whose timeout writes the layout to the configuration in memory and to the file. While a stored
 * layout is being applied, m_applying_column_state makes the change handlers and the save return
 * at once.
 */
#include "app/main_window.h"
#include "common/json_nesting.h"
#include "common/logging.h"

#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace taldor {

namespace {

const QString TABLE_SECTION = QStringLiteral("table");
const QString COLUMN_STATE_KEY = QStringLiteral("column_state");

} // namespace

void MainWindow::_add_column_visibility_controls(QToolBar* bar) {
    auto* button = new QToolButton(bar);
    button->setText(QStringLiteral("Колонки"));
    button->setToolTip(QStringLiteral("Показать/скрыть колонки"));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    m_column_actions.clear();
    for (int column = 0; column < m_table->headers.size(); ++column) {
        QAction* action = menu->addAction(m_table->headers.at(column));
        action->setCheckable(true);
        action->setChecked(!m_table->isColumnHidden(column));
        // Required columns stay listed, but their entries are disabled and unconnected, so the
        // menu cannot hide them.
        if (m_required_columns.contains(column)) {
            action->setEnabled(false);
        } else {
            connect(action, &QAction::toggled, this,
                    [this, column](bool checked) { m_table->setColumnHidden(column, !checked); });
        }
        m_column_actions.insert(column, action);
    }
    button->setMenu(menu);
    bar->addWidget(button);
}

void MainWindow::_apply_table_column_config() {
    if (!m_config.has_section(TABLE_SECTION)) {
        return;
    }
    // A missing key and a blank value both end as empty text, which leaves the current layout
    // alone.
    const QString text = m_config.value(TABLE_SECTION, COLUMN_STATE_KEY).value_or(QString()).trimmed();
    if (text.isEmpty()) {
        return;
    }
    nlohmann::ordered_json state;
    try {
        const std::string utf8 = text.toStdString();
        // Nesting is checked before parsing; the throw lands in the catch below, so text nested
        // too deeply is treated like malformed JSON: a warning and no layout change.
        if (const std::string too_deep = json_nesting_error(utf8); !too_deep.empty()) {
            throw std::runtime_error(too_deep);
        }
        state = nlohmann::ordered_json::parse(utf8);
    } catch (const std::exception& error) {
        log().warning(QStringLiteral("Не удалось разобрать сохранённые параметры колонок: ") +
                      QString::fromUtf8(error.what()));
        return;
    }
    m_applying_column_state = true;
    try {
        m_table->apply_column_state(state, m_required_columns);
    } catch (...) {
        // Without this reset a failed restore would leave layout changes ignored and unsaved for
        // the rest of the session.
        m_applying_column_state = false;
        throw;
    }
    m_applying_column_state = false;
}

void MainWindow::_initialize_column_state_tracking() {
    connect(m_table, &ProductTable::columnVisibilityChanged, this,
            &MainWindow::_on_table_column_visibility_changed);
    connect(m_table, &ProductTable::columnWidthChanged, this, &MainWindow::_on_table_column_width_changed);
    _refresh_column_actions_state();
}

void MainWindow::_on_table_column_visibility_changed(int column, bool visible) {
    if (m_applying_column_state) {
        return;
    }
    if (QAction* action = m_column_actions.value(column);
        action != nullptr && action->isChecked() != visible) {
        // Without the blocker, setChecked would emit toggled and call setColumnHidden again for a
        // change the table has already made.
        const QSignalBlocker blocker(action);
        action->setChecked(visible);
    }
    _schedule_column_state_save();
}

void MainWindow::_on_table_column_width_changed(int, int) {
    if (m_applying_column_state) {
        return;
    }
    _schedule_column_state_save();
}

// With the 750 ms interval, changes at 0, 300 and 600 ms lead to one save at about 1350 ms.
void MainWindow::_schedule_column_state_save() {
    if (m_applying_column_state) {
        return;
    }
    m_column_state_save_timer->start(); // restarts a running timer
}

void MainWindow::_refresh_column_actions_state() {
    for (auto it = m_column_actions.cbegin(); it != m_column_actions.cend(); ++it) {
        const bool visible = !m_table->isColumnHidden(it.key());
        if (it.value()->isChecked() != visible) {
            const QSignalBlocker blocker(it.value());
            it.value()->setChecked(visible);
        }
    }
}

void MainWindow::_save_table_column_state() {
    if (m_applying_column_state || m_table == nullptr) {
        return;
    }
    QString text;
    try {
        text = m_table->column_state_text();
    } catch (const std::exception& error) {
        log().debug(QStringLiteral("Не удалось получить состояние колонок: ") +
                    QString::fromUtf8(error.what()));
        return;
    }
    // Closing the window saves directly, so a pending timeout is cancelled rather than writing the
    // same layout again.
    m_column_state_save_timer->stop();
    // Memory is updated before the file, so the session keeps the new layout even when the write
    // fails with a ConfigError.
    m_config.set_value(TABLE_SECTION, COLUMN_STATE_KEY, text);
    try {
        update_config_file(m_config_path, [&text](IniDocument& file) {
            file.set_value(TABLE_SECTION, COLUMN_STATE_KEY, text);
        });
    } catch (const ConfigError& error) {
        log().warning(QStringLiteral("Не удалось сохранить параметры колонок: ") + error.message());
    }
}

} // namespace taldor
