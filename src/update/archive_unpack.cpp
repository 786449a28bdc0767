/*
 * Unpacks a gzip-compressed tar in two passes over the same file: the first runs check_entry() on
 * each header, the second checks again and writes through libarchive's disk writer. An entry
 * refused in the first pass therefore stops the work before the destination folder is created.
 * Failures leave as an UpdateArchiveError thrown by fail(), and the unique_ptr handles free the
 * reader and writer on the way out. A failure while writing, such as a full disk, leaves the files
 * unpacked so far in the destination.
 */
#include "update/archive_unpack.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <optional>

namespace taldor::update {

namespace {

using ReadHandle = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteHandle = std::unique_ptr<archive, decltype(&archive_write_free)>;

[[noreturn]] void fail(const QString& text) {
    throw UpdateArchiveError(text.toStdString());
}

// Prefers libarchive's UTF-8 form of a name and falls back to the bytes in the local encoding.
// With neither, the result is empty, which inner_pieces() and link_stays_inside() refuse.
QString entry_text(const char* utf8, const char* local) {
    if (utf8 != nullptr) {
        return QString::fromUtf8(utf8);
    }
    return local != nullptr ? QString::fromLocal8Bit(local) : QString();
}

// Windows forms count on every system: "C:x" and a path with a leading backslash are absolute
// here, and so is a name with a colon in second place, such as "a:b".
bool is_absolute(const QString& path) {
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) ||
           (path.size() >= 2 && path.at(1) == QLatin1Char(':'));
}

// The pieces of a relative path inside the folder, "." pieces dropped; nothing when the path is
// absolute or has a ".." piece.
std::optional<QStringList> inner_pieces(const QString& path) {
    if (path.isEmpty() || is_absolute(path)) {
        return std::nullopt;
    }
    // "a/./b" gives a and b. "./" gives an empty list, which is not the same as nothing: it names
    // the folder itself.
    QStringList pieces;
    for (const QString& piece :
         path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("..")) {
            return std::nullopt;
        }
        if (piece != QLatin1String(".")) {
            pieces.append(piece);
        }
    }
    return pieces;
}

// Whether a symbolic link at `link_pieces` pointing at `target` stays inside the folder. The
// target must be relative, and ".." may only lead it, climbing no higher than the folder: a ".."
// after a name could climb out of a folder that another link points at ("y" -> ".", then
// "x" -> "y/.."). The link's own folders are real ones (nothing is unpacked through a link).
bool link_stays_inside(const QStringList& link_pieces, const QString& target) {
    if (target.isEmpty() || is_absolute(target)) {
        return false;
    }
    // The number of folders between the link and the root: a link at a/b/link starts at 2, so
    // "../../x" passes and "../../../x" fails. It starts at 0 or more, since check_entry() refuses
    // a link without pieces.
    qsizetype depth = link_pieces.size() - 1;
    bool leading = true;
    for (const QString& piece :
         target.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("..")) {
            if (!leading || depth == 0) {
                return false;
            }
            --depth;
        } else if (piece != QLatin1String(".")) {
            // From the first real name on, a ".." is refused: for a link at a/link, "../x" passes
            // and "x/../y" does not.
            leading = false;
        }
    }
    return true;
}

void check_entry(archive_entry* entry) {
    const QString name = entry_text(archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
    const mode_t type = archive_entry_filetype(entry);
    const std::optional<QStringList> pieces = inner_pieces(name);
    // Only a folder entry may stand for the destination itself, as "./" does; a file or link needs
    // a name inside it.
    if (!pieces || (pieces->isEmpty() && type != AE_IFDIR)) {
        fail(QStringLiteral("Архив обновления содержит недопустимый путь: %1").arg(name));
    }
    const char* hardlink = archive_entry_hardlink(entry);
    // A hard link is recognised by its target, not by its file type, so the type test leaves it
    // out.
    if (hardlink == nullptr && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
        fail(QStringLiteral("Архив обновления содержит файл устройства или канал: %1").arg(name));
    }
    if (hardlink != nullptr) {
        const QString target = entry_text(archive_entry_hardlink_utf8(entry), hardlink);
        // A hard link's target is a path from the root of the archive, not from the link's own
        // folder, so it is tested like an entry name.
        if (!inner_pieces(target)) {
            fail(QStringLiteral("Архив обновления содержит ссылку за пределы папки: %1 -> %2")
                     .arg(name, target));
        }
    }
    if (type == AE_IFLNK) {
        const QString target = entry_text(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry));
        if (!link_stays_inside(*pieces, target)) {
            fail(QStringLiteral("Архив обновления содержит ссылку за пределы папки: %1 -> %2")
                     .arg(name, target));
        }
    }
}

ReadHandle open_archive(const QString& archive_path) {
    ReadHandle reader(archive_read_new(), &archive_read_free);
    // Only gzip and tar are switched on, so another archive format, such as zip, ends in an error.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archive_path).constData(), 65536) !=
        ARCHIVE_OK) {
        fail(QStringLiteral("Не удалось открыть архив обновления %1: %2")
                 .arg(archive_path, QString::fromUtf8(archive_error_string(reader.get()))));
    }
    return reader;
}

void read_failed(archive* reader) {
    fail(QStringLiteral("Архив обновления повреждён: %1")
             .arg(QString::fromUtf8(archive_error_string(reader))));
}

} // namespace

void unpack_update_archive(const QString& archive_path, const QString& destination) {
    // First pass: every entry is checked before anything is written.
    {
        ReadHandle reader = open_archive(archive_path);
        archive_entry* entry = nullptr;
        int status = ARCHIVE_OK;
        while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
            check_entry(entry);
        }
        // The loop also ends on a warning or an error; only ARCHIVE_EOF shows that the headers
        // were read to the end.
        if (status != ARCHIVE_EOF) {
            read_failed(reader.get());
        }
    }

    // Has to come before canonicalFilePath() below, which gives an empty string for a folder that
    // does not exist.
    if (!QDir().mkpath(destination)) {
        fail(QStringLiteral("Не удалось создать папку %1").arg(destination));
    }
    ReadHandle reader = open_archive(archive_path);
    WriteHandle writer(archive_write_disk_new(), &archive_write_free);
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    // Real folder names: nothing is unpacked through a symbolic link, those of the destination's
    // own path included.
    const QDir root(QFileInfo(destination).canonicalFilePath());
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        // The file has been opened anew, so its headers are checked again rather than relied on
        // from the first pass.
        check_entry(entry);
        const QString name = entry_text(archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
        if (inner_pieces(name)->isEmpty()) {
            continue; // "./": the destination itself
        }
        const QByteArray target = QFile::encodeName(root.filePath(name));
        // With the relative name, the writer would unpack into the process's current folder. A
        // hard link's target gets the same prefix below, so that it finds the file already
        // unpacked.
        archive_entry_set_pathname(entry, target.constData());
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            const QByteArray link_target =
                QFile::encodeName(root.filePath(entry_text(archive_entry_hardlink_utf8(entry), hardlink)));
            archive_entry_set_hardlink(entry, link_target.constData());
        }
        // Drops write access for group and others and the setuid, setgid and sticky bits: 0777 and
        // 04755 both become 0755.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            fail(QStringLiteral("Не удалось распаковать %1: %2")
                     .arg(name, QString::fromUtf8(archive_error_string(writer.get()))));
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int data_status = ARCHIVE_OK;
        while ((data_status = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                fail(QStringLiteral("Не удалось записать %1: %2")
                         .arg(name, QString::fromUtf8(archive_error_string(writer.get()))));
            }
        }
        if (data_status != ARCHIVE_EOF) {
            read_failed(reader.get());
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            fail(QStringLiteral("Не удалось записать %1: %2")
                     .arg(name, QString::fromUtf8(archive_error_string(writer.get()))));
        }
    }
    if (status != ARCHIVE_EOF) {
        read_failed(reader.get());
    }
    // Closing applies folder times and permissions that the writer puts off until the files inside
    // are written, so its result counts too.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        fail(QStringLiteral("Не удалось завершить распаковку: %1")
                 .arg(QString::fromUtf8(archive_error_string(writer.get()))));
    }
}

} // namespace taldor::update
