// A Qt input plugin for the autosave process test, loaded into the real program only when the
// test asks for it (QT_QPA_GENERIC_PLUGINS=taldoreditstream:<journal file, percent-encoded>: Qt
// reads the specification as Latin-1). Like a storekeeper
// scanning goods without pause, it adds a row to the product table and types a name into it
// every EDIT_PERIOD_MS, through the "Добавить строку" command and the table's model, and notes
// each change in the journal as "<number> <steady clock ms>" once it is made.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QMainWindow>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <chrono>

namespace {

constexpr int EDIT_PERIOD_MS = 500;
const QString ADD_ROW = QStringLiteral("Добавить строку");
const QString NAME_HEADER = QStringLiteral("Название");

qint64 steady_ms() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

class EditStream : public QObject {
public:
    explicit EditStream(const QString& journal) : m_journal(journal) {
        connect(&m_timer, &QTimer::timeout, this, [this] { _edit(); });
        m_timer.start(EDIT_PERIOD_MS);
    }

private:
    void _edit() {
        QMainWindow* window = main_window();
        if (window == nullptr || !window->isVisible()) {
            return; // the window is not up yet
        }
        QAction* add_row = action_named(*window, ADD_ROW);
        QTableView* table = product_table(*window);
        if (add_row == nullptr || table == nullptr) {
            return;
        }
        add_row->trigger();
        const QModelIndex cell =
            table->model()->index(table->currentIndex().row(), column_headed(*table->model(), NAME_HEADER));
        if (!table->model()->setData(cell, QStringLiteral("Скан %1").arg(m_count + 1))) {
            return;
        }
        ++m_count;
        QFile journal(m_journal);
        if (journal.open(QIODevice::WriteOnly | QIODevice::Append)) {
            journal.write(QByteArray::number(m_count) + ' ' + QByteArray::number(steady_ms()) + '\n');
        }
    }

    // The table of goods: the table view with a column of names (combo boxes have views too).
    static QTableView* product_table(const QMainWindow& window) {
        for (QTableView* view : window.findChildren<QTableView*>()) {
            if (view->model() != nullptr && column_headed(*view->model(), NAME_HEADER) >= 0) {
                return view;
            }
        }
        return nullptr;
    }

    static QMainWindow* main_window() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<QMainWindow*>(widget)) {
                return window;
            }
        }
        return nullptr;
    }

    static QAction* action_named(const QMainWindow& window, const QString& text) {
        for (QAction* action : window.findChildren<QAction*>()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    static int column_headed(const QAbstractItemModel& model, const QString& header) {
        for (int column = 0; column < model.columnCount(); ++column) {
            if (model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() == header) {
                return column;
            }
        }
        return -1;
    }

    QString m_journal;
    QTimer m_timer;
    int m_count = 0;
};

} // namespace

class EditStreamPlugin : public QGenericPlugin {
    Q_OBJECT
    // The interface name spelled out: moc runs here without the include folders.
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QGenericPluginFactoryInterface" FILE "edit_stream_plugin.json")

public:
    QObject* create(const QString& key, const QString& specification) override {
        if (key.compare(QStringLiteral("taldoreditstream"), Qt::CaseInsensitive) != 0 ||
            specification.isEmpty()) {
            return nullptr;
        }
        return new EditStream(QUrl::fromPercentEncoding(specification.toLatin1()));
    }
};

#include "edit_stream_plugin.moc"
