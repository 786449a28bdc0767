#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QTimer;

namespace taldor {

class ProductTable;

// `autosave.json` in the folder of `config_path`.
QString autosave_path_for(const QString& config_path);

// Keeps the working table in a table file, so that closing the window or losing the process
// does not lose it. A change of the grid (cells, rows added, removed, replaced, cleared) is on
// disk at most AUTOSAVE_DELAY_MS after it was made, however many changes follow it: the first
// change not yet saved sets a deadline, and later changes do not move it (a storekeeper who keeps
// scanning never starves the save). At the deadline a snapshot of the rows is taken on the GUI
// thread and written on a worker, one write at a time. Commands that change the table and then
// show a final box (an upload, an import) write it at once with save_now(). A table holding
// nothing but its blank row is saved as an empty array: nothing to restore. The writes replace
// the file through the table file's writer.
class TableAutosave : public QObject {
    Q_OBJECT

public:
    static constexpr int AUTOSAVE_DELAY_MS = 3000;
    // A monotonic time in milliseconds: a steady clock, or the test's.
    using Clock = std::function<qint64()>;

    TableAutosave(ProductTable& table, const QString& path, QObject* parent = nullptr);
    // Waits for a write in progress.
    ~TableAutosave() override;

    const QString& path() const { return m_path; }
    // The timer that runs out at the deadline; active while a save is due.
    const QTimer* timer() const { return m_timer; }
    // Replaces the clock the deadline is measured on.
    void set_clock(Clock clock) { m_clock = std::move(clock); }
    bool is_pending() const;

    // Fills the table from the file when it holds rows (logged). A file that cannot be read
    // as a table file is renamed aside (autosave.damaged-{yyyyMMdd-HHmmss}.json, logged) and
    // the table stays as it is. Returns the number of rows restored.
    int restore();
    // What the timer does: snapshots the rows and writes them on a worker. A change while a
    // write runs is saved by another write once it is done.
    void save_in_background();
    // Waits until no write runs.
    void wait_for_write();
    // Writes the table now, on this thread, after a write in progress (closing the window).
    // Returns whether the file was written; a failure is logged.
    bool save_now();

signals:
    // A write finished; `error` is empty on success.
    void written(const QString& error);

private:
    void _schedule();
    void _on_write_finished();
    void _set_aside_damaged(const QString& error);

    ProductTable& m_table;
    QString m_path;
    QTimer* m_timer = nullptr;
    Clock m_clock;
    // When the first change not yet in a snapshot was made, on m_clock.
    std::optional<qint64> m_unsaved_since;
    QFutureWatcher<QString> m_write;
    bool m_save_again = false;
};

} // namespace taldor
