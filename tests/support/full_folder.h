#pragma once

#include "support/temp_folder.h"

#include <QStringList>
#include <memory>

namespace taldor::testing {

// A folder on a file system that is really full, for the writers' tests. As root (CI) a small
// tmpfs is mounted on a temporary folder and filled up; otherwise this process gets a file size
// limit (RLIMIT_FSIZE, with SIGXFSZ ignored), so that writes fail as they do on a full disk.
// Files written before fill() stay readable; the destructor gives the room back and unmounts.
class FullFolder {
public:
    FullFolder();
    ~FullFolder();
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    QString path() const { return m_path; }
    QString file(const QString& name) const;
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    // The folder's entries, without the file that fills it.
    QStringList entries() const;

    // Takes all the room but `room` bytes: a file written from now on cannot grow past that.
    // False when this system offers neither way (then error() says why).
    bool fill(qint64 room = 0);
    // Gives the room back (the destructor does too).
    void release();
    // How the folder is full: "tmpfs" or "file size limit".
    QString way() const { return m_mounted ? QStringLiteral("tmpfs") : QStringLiteral("file size limit"); }
    QString error() const { return m_error; }

private:
    struct Limit;
    bool _fill_tmpfs(qint64 room);
    bool _limit_file_size(qint64 room);

    TempFolder m_parent;
    QString m_path;
    bool m_mounted = false;
    std::unique_ptr<Limit> m_limit;
    QString m_error;
};

} // namespace taldor::testing
