// The installer's archive checks on arbitrary bytes: whatever the archive holds, unpacking it
// either refuses with UpdateArchiveError or writes only inside the destination folder, and no
// symbolic link there leads out of it.
#include "fuzz_input_file.h"
#include "update/archive_unpack.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdlib>

namespace {

// Lets the owner into every folder below `path`, so that it can be removed.
void open_up(const QString& path) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDirIterator folders(path,
                         QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    while (folders.hasNext()) {
        open_up(folders.next());
    }
}

void remove_folder(const QString& path) {
    open_up(path);
    QDir(path).removeRecursively();
}

bool inside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Everything in the scratch folder is the archive or lies in the destination; every link in the
// destination that resolves leads to something inside it.
void expect_contained(const QString& scratch, const QString& archive, const QString& destination) {
    const QStringList names =
        QDir(scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = scratch + QLatin1Char('/') + name;
        if (path != archive && path != destination) {
            std::abort();
        }
    }
    if (!QFileInfo::exists(destination)) {
        return;
    }
    const QString root = QFileInfo(destination).canonicalFilePath();
    QDirIterator entries(destination, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (entry.isSymLink()) {
            const QString target = entry.canonicalFilePath();
            if (!target.isEmpty() && !inside(target, root)) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString& scratch = taldor::fuzz::scratch_folder();
    const QString archive = taldor::fuzz::write_input_file(QStringLiteral("update.tar.gz"), data, size);
    const QString destination = scratch + QStringLiteral("/unpacked");
    try {
        taldor::update::unpack_update_archive(archive, destination);
    } catch (const taldor::update::UpdateArchiveError&) {
    }
    expect_contained(scratch, archive, destination);
    remove_folder(destination);
    return 0;
}
