/*
 * Follows the grid's model signals and turns them into delayed writes of the whole table. A change
 * arms a single-shot timer, its end takes a snapshot on the calling thread, and a worker writes it
 * and hands back an error text. m_unsaved_since holds the start of the current delay, while
 * m_save_again remembers a save that came due during a write. save_now() bypasses the timer and
 * the worker, and restore() reads the file back.
 */
#include "exchange/table_autosave.h"

#include "common/clock.h"
#include "common/logging.h"
#include "exchange/table_file.h"
#include "product_table/product_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <chrono>

namespace taldor {

namespace {

// True when the rows hold nothing the user entered: no rows, or a single row whose texts and
// numbers are empty (its unit and mark-up are the defaults a blank row gets).
bool holds_nothing(const std::vector<ProductRowData>& rows) {
    // Two or more rows count as content even when all of them are blank.
    if (rows.size() > 1) {
        return false;
    }
    if (rows.empty()) {
        return true;
    }
    const ProductRowData& row = rows.front();
    // A text field added to the row belongs in this list too; otherwise a single row filled only
    // there would be saved as an empty array.
    for (const QString* text : {&row.articul, &row.name, &row.description, &row.group, &row.color, &row.size,
                                &row.barcode, &row.code, &row.icps, &row.item_id, &row.last_purchase_cost}) {
        if (!text->trimmed().isEmpty()) {
            return false;
        }
    }
    return row.quantity == 0.0 && row.cost == 0.0 && row.price == 0.0;
}

// Writes the snapshot; gives the error text, empty on success. Runs on a worker.
QString write_snapshot(const QString& path, const std::vector<ProductRowData>& rows) {
    // Exceptions end here, because one leaving the worker would be thrown again by result() in
    // _on_write_finished.
    try {
        write_table_file(path, holds_nothing(rows) ? std::vector<ProductRowData>{} : rows);
        return {};
    } catch (const std::exception& error) {
        // Empty text means success to the callers, so an exception without a message gets a
        // substitute.
        const QString text = QString::fromUtf8(error.what());
        return text.isEmpty() ? QStringLiteral("unknown error") : text;
    }
}

// A steady clock, so setting the system time does not shift the deadline.
qint64 steady_milliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

} // namespace

QString autosave_path_for(const QString& config_path) {
    return QFileInfo(config_path).absoluteDir().filePath(QStringLiteral("autosave.json"));
}

TableAutosave::TableAutosave(ProductTable& table, const QString& path, QObject* parent)
    : QObject(parent), m_table(table), m_path(path), m_clock(steady_milliseconds) {
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(AUTOSAVE_DELAY_MS);
    connect(m_timer, &QTimer::timeout, this, &TableAutosave::save_in_background);
    // Connected before any future is set, so even a write that ends at once is reported.
    connect(&m_write, &QFutureWatcher<QString>::finished, this, &TableAutosave::_on_write_finished);

    // Highlights and other looks change no value; everything else the model reports does.
    const QAbstractItemModel* model = m_table.model();
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // An empty role list means that any role may have changed, so it counts as a
                // change of value.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole)) {
                    _schedule();
                }
            });
    connect(model, &QAbstractItemModel::rowsInserted, this, &TableAutosave::_schedule);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TableAutosave::_schedule);
    connect(model, &QAbstractItemModel::rowsMoved, this, &TableAutosave::_schedule);
    connect(model, &QAbstractItemModel::modelReset, this, &TableAutosave::_schedule);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TableAutosave::_schedule);
}

// The destructor starts no write: a change still waiting for the timer needs save_now()
// beforehand.
TableAutosave::~TableAutosave() {
    m_write.waitForFinished();
}

// A running write alone does not count, since its snapshot is already taken.
bool TableAutosave::is_pending() const {
    return m_timer->isActive() || m_save_again;
}

void TableAutosave::_schedule() {
    const qint64 now = m_clock();
    // A first change at 10000 ms sets the deadline to 13000; another at 12000 restarts the timer
    // with 1000 ms. Past the deadline the remainder is negative and becomes 0, which fires at the
    // next turn of the event loop.
    if (!m_unsaved_since) {
        m_unsaved_since = now;
    }
    // Restarted with what is left until the deadline, which later changes leave where it is.
    m_timer->start(static_cast<int>(
        std::clamp<qint64>(*m_unsaved_since + AUTOSAVE_DELAY_MS - now, 0, AUTOSAVE_DELAY_MS)));
}

int TableAutosave::restore() {
    if (!QFileInfo::exists(m_path)) {
        return 0;
    }
    std::vector<ProductRowData> rows;
    // Only the reading is guarded, so an exception from filling the table is not taken for a
    // damaged file. The table is not touched until the whole file has been read.
    try {
        rows = read_table_rows(m_path, m_table.grid_settings());
    } catch (const std::exception& error) {
        _set_aside_damaged(QString::fromUtf8(error.what()));
        return 0;
    }
    if (rows.empty()) {
        return 0;
    }
    m_table.replace_with_rows(rows);
    log().info(QStringLiteral("Рабочая таблица восстановлена из %1, строк: %2").arg(m_path).arg(rows.size()));
    return static_cast<int>(rows.size());
}

void TableAutosave::_set_aside_damaged(const QString& error) {
    const QFileInfo info(m_path);
    const QString stamp = local_now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside =
        info.dir().filePath(QStringLiteral("%1.damaged-%2.json").arg(info.completeBaseName(), stamp));
    // QFile::rename does not overwrite, so a name already taken within the same second gets "-2",
    // then "-3" and so on.
    for (int attempt = 2; QFileInfo::exists(aside); ++attempt) {
        aside = info.dir().filePath(
            QStringLiteral("%1.damaged-%2-%3.json").arg(info.completeBaseName(), stamp).arg(attempt));
    }
    if (QFile::rename(m_path, aside)) {
        log().warning(QStringLiteral("Файл автосохранения повреждён (%1), отложен как %2").arg(error, aside));
    } else {
        log().warning(QStringLiteral("Файл автосохранения повреждён (%1), переименовать его в %2 не удалось")
                          .arg(error, aside));
    }
}

void TableAutosave::save_in_background() {
    m_timer->stop();
    // The next change starts a new delay of its own, whether the snapshot is taken now or after
    // the running write.
    m_unsaved_since.reset();
    if (m_write.isRunning()) {
        // However often a save comes due during one write, a single further write follows, with
        // the rows as they are by then.
        m_save_again = true;
        return;
    }
    m_save_again = false;
    // The rows are fetched here, on the calling thread, and the task keeps its own copies of the
    // arguments, so the worker never reads the live table.
    m_write.setFuture(QtConcurrent::run(write_snapshot, m_path, m_table.iterate_rows()));
}

void TableAutosave::_on_write_finished() {
    const QString error = m_write.result();
    if (!error.isEmpty()) {
        log().warning(QStringLiteral("Автосохранение таблицы в %1 не удалось: %2").arg(m_path, error));
    }
    emit written(error);
    // save_in_background() clears the flag itself before it starts the write.
    if (m_save_again) {
        save_in_background();
    }
}

void TableAutosave::wait_for_write() {
    // If a save came due during the first write, the first pass ends that write and starts the
    // second, and the next pass ends the second. A change for which only the timer is running is
    // not waited for.
    do {
        m_write.waitForFinished();
        // The watcher reports the end through the event queue; deliver that now, which starts
        // the write of a change made during this one.
        QCoreApplication::sendPostedEvents(&m_write);
    } while (m_write.isRunning());
}

bool TableAutosave::save_now() {
    m_timer->stop();
    m_unsaved_since.reset();
    // The rows written below already include those changes, so the finish report of an earlier
    // write must not start another one.
    m_save_again = false;
    m_write.waitForFinished();
    const QString error = write_snapshot(m_path, m_table.iterate_rows());
    if (!error.isEmpty()) {
        log().warning(QStringLiteral("Автосохранение таблицы в %1 не удалось: %2").arg(m_path, error));
        return false;
    }
    return true;
}

} // namespace taldor

#include "moc_table_autosave.cpp"
