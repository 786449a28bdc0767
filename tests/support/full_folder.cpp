/*
 * Gives tests a folder that runs out of space on demand. As root on Linux it is a small tmpfs that
 * fill() stuffs with a filler file; otherwise fill() lowers the file size limit of the whole
 * process. Files a test needs beforehand are written before fill(), and release(), which the
 * destructor also calls, makes room again.
 */
#include "full_folder.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace taldor::testing {

namespace {

const QString FILLER = QStringLiteral(".filler");
// Room enough for the earlier files the tests write before filling the folder.
const char TMPFS_OPTIONS[] = "size=256k,mode=0700";

} // namespace

// The file size limit and the SIGXFSZ handler in force before fill().
struct FullFolder::Limit {
#ifdef Q_OS_UNIX
    rlimit before{};
    void (*previous_handler)(int) = SIG_DFL;
#endif
};

FullFolder::FullFolder() : m_path(m_parent.file(QStringLiteral("full"))) {
    if (!QDir().mkpath(m_path)) {
        throw std::runtime_error("cannot create the folder to fill");
    }
#ifdef Q_OS_LINUX
    // Mounting needs root. If it fails, m_mounted stays false and fill() uses the size limit
    // instead.
    if (geteuid() == 0) {
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                            TMPFS_OPTIONS) == 0;
    }
#endif
}

// Members are destroyed after this body, so the tmpfs is detached before m_parent goes.
FullFolder::~FullFolder() {
    release();
#ifdef Q_OS_LINUX
    if (m_mounted) {
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
#endif
}

QString FullFolder::file(const QString& name) const {
    return QDir(m_path).filePath(name);
}

void FullFolder::write(const QString& name, const QByteArray& bytes) const {
    QFile out(file(name));
    // QFile buffers writes, so a lack of space may only show at the flush.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
        !out.flush()) {
        throw std::runtime_error("cannot write a test file");
    }
}

QByteArray FullFolder::read(const QString& name) const {
    QFile in(file(name));
    if (!in.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened looks the same as an empty one.
        return {};
    }
    return in.readAll();
}

QStringList FullFolder::entries() const {
    QStringList names = QDir(m_path).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    names.removeAll(FILLER);
    return names;
}

// The meaning of room depends on the way taken: bytes left for the whole folder on a tmpfs, or the
// largest size of any one file under the limit.
bool FullFolder::fill(qint64 room) {
    return m_mounted ? _fill_tmpfs(room) : _limit_file_size(room);
}

bool FullFolder::_fill_tmpfs(qint64 room) {
#ifdef Q_OS_UNIX
    struct statvfs stats {};
    if (::statvfs(QFile::encodeName(m_path).constData(), &stats) != 0) {
        m_error = QStringLiteral("statvfs failed");
        return false;
    }
    const qint64 free = static_cast<qint64>(stats.f_bavail) * static_cast<qint64>(stats.f_frsize);
    QFile filler(file(FILLER));
    // Unbuffered, so that a full folder is reported by the write itself.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        m_error = filler.errorString();
        return false;
    }
    const QByteArray block(4096, 'f');
    // With 262144 bytes free and a room of 8192, this writes 253952 bytes, or 62 blocks.
    for (qint64 left = free - room; left > 0;) {
        const qint64 written = filler.write(block.constData(), std::min<qint64>(left, block.size()));
        if (written <= 0) {
            break; // full already
        }
        left -= written;
    }
    return true;
#else
    Q_UNUSED(room);
    m_error = QStringLiteral("no tmpfs here");
    return false;
#endif
}

bool FullFolder::_limit_file_size(qint64 room) {
#ifdef Q_OS_UNIX
    // Otherwise the lowered limit would be saved as the original one.
    if (m_limit) {
        release();
    }
    auto limit = std::make_unique<Limit>();
    if (getrlimit(RLIMIT_FSIZE, &limit->before) != 0) {
        m_error = QStringLiteral("getrlimit failed");
        return false;
    }
    rlimit limited = limit->before;
    // The hard limit stays, so release() can raise the soft one again without privileges.
    limited.rlim_cur = static_cast<rlim_t>(room);
    // By default this signal ends the process; ignored, it lets the write fail with an error.
    limit->previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
        std::signal(SIGXFSZ, limit->previous_handler);
        m_error = QStringLiteral("setrlimit failed");
        return false;
    }
    m_limit = std::move(limit);
    return true;
#else
    Q_UNUSED(room);
    m_error = QStringLiteral("neither a tmpfs nor a file size limit can fill a folder here");
    return false;
#endif
}

void FullFolder::release() {
    if (m_mounted) {
        QFile::remove(file(FILLER));
    }
#ifdef Q_OS_UNIX
    if (m_limit) {
        // The limit goes first, so no write can meet it with the old handler back.
        setrlimit(RLIMIT_FSIZE, &m_limit->before);
        std::signal(SIGXFSZ, m_limit->previous_handler);
        m_limit.reset();
    }
#endif
}

} // namespace taldor::testing
