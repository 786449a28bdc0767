/*
 * Builds small .tar.gz archives entry by entry and checks how an update is unpacked and installed
 * from them. A good archive must yield the program folder with its links and execute bits, while
 * one bad entry must refuse the whole archive before anything is written. The texts of the shell
 * and batch helpers are checked as strings, with awkward characters in the paths. The shell helper
 * is also run for real: it waits for a process to end, copies the new files over the old ones,
 * cleans up and restarts the program. One good archive serves both the unpacking and the
 * installation test.
 */
#include "support/temp_folder.h"
#include "support/test_registry.h"
#include "update/archive_unpack.h"
#include "update/install_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

using namespace taldor::update;
using taldor::testing::TempFolder;

// One entry of a test archive: a regular file unless a link or another type is given.
struct ArchiveEntrySpec {
    QString path;
    QByteArray content;
    // Link text stored as given; an empty string means the entry is no symbolic link.
    QString symlink;
    // Names another entry of the archive. The type stays a regular file, as a hard link is marked
    // by its target and not by a file type.
    QString hardlink;
    unsigned type = AE_IFREG;
    unsigned mode = 0644;
};
// Lets the list be a test data column and be read back by QFETCH. It has to stand at global scope,
// ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(QList<ArchiveEntrySpec>)

class UpdateArchiveTest : public QObject {
    Q_OBJECT

private slots:
    void unpacksTheProgramFolder();
    void refusesHostileEntries_data();
    void refusesHostileEntries();
    void helperTexts();
    void batchHelperForACyrillicUserFolder();
    void helperInstallsAfterTheProgramEnds();
    void refusedArchiveStartsNoHelper();
};

namespace {

// The braces fill the fields by position (path, content, symlink, hardlink, type, mode), so
// reordering the struct would silently swap the two links here and in the helpers below.
ArchiveEntrySpec file(const QString& path, const QByteArray& content, unsigned mode = 0644) {
    return ArchiveEntrySpec{path, content, {}, {}, AE_IFREG, mode};
}
ArchiveEntrySpec folder(const QString& path) {
    return ArchiveEntrySpec{path, {}, {}, {}, AE_IFDIR, 0755};
}
// The target is relative to the folder that holds the link, not to the top of the archive.
ArchiveEntrySpec symlink(const QString& path, const QString& target) {
    return ArchiveEntrySpec{path, {}, target, {}, AE_IFLNK, 0777};
}
// Unlike a symbolic link's target, this one is a path from the top of the archive, written like
// the path of the entry it refers to.
ArchiveEntrySpec hardlink(const QString& path, const QString& target) {
    return ArchiveEntrySpec{path, {}, {}, target, AE_IFREG, 0644};
}
ArchiveEntrySpec special(const QString& path, unsigned type) {
    return ArchiveEntrySpec{path, {}, {}, {}, type, 0644};
}

// Writes a .tar.gz with exactly these entries (libarchive's writer takes hostile names as given).
void write_archive(const QString& path, const QList<ArchiveEntrySpec>& entries) {
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // A failing QVERIFY marks the test as failed but returns only from this helper; the calling
    // test goes on.
    QVERIFY(archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK);
    for (const ArchiveEntrySpec& spec : entries) {
        archive_entry* entry = archive_entry_new();
        const QByteArray name = spec.path.toUtf8();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, spec.type);
        archive_entry_set_perm(entry, spec.mode);
        // The tar header carries the size, so it has to be set before the header is written and
        // must match the data that follows.
        archive_entry_set_size(entry, spec.content.size());
        const QByteArray link = spec.symlink.toUtf8();
        const QByteArray hard = spec.hardlink.toUtf8();
        if (!spec.symlink.isEmpty()) {
            archive_entry_set_symlink(entry, link.constData());
        }
        if (!spec.hardlink.isEmpty()) {
            archive_entry_set_hardlink(entry, hard.constData());
            // A hard link has no data of its own: its content is that of the entry it points to.
            archive_entry_set_size(entry, 0);
        }
        QVERIFY(archive_write_header(writer, entry) == ARCHIVE_OK);
        if (!spec.content.isEmpty()) {
            archive_write_data(writer, spec.content.constData(), static_cast<size_t>(spec.content.size()));
        }
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and flushes the gzip stream; the file is complete only
    // after this.
    archive_write_close(writer);
    archive_write_free(writer);
}

// The "<missing>" text tells an absent file from an empty one and shows up readably in a failed
// comparison. It also lets a test poll for a file that does not exist yet.
QByteArray file_bytes(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

// Hidden and System are included so that dot files, special files and dangling links would show up
// as leftovers. A folder that does not exist gives an empty list, just like an empty one.
QStringList folder_contents(const QString& path) {
    QStringList names;
    const QDir dir(path);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        names.append(info.fileName());
    }
    return names;
}

// Covers what a valid archive may contain: a leading "./", an executable, a link to a neighbour, a
// link that uses ".." but stays inside the program folder, and a hard link placed after its
// target. The program is a script writing restarted.txt to its working folder, which later proves
// both the restart and the folder it was started in.
const QList<ArchiveEntrySpec> GOOD_ARCHIVE = {
    folder(QStringLiteral("./")),
    folder(QStringLiteral("./taldor-0.17.0/")),
    file(QStringLiteral("./taldor-0.17.0/taldor"), "#!/bin/sh\necho restarted > restarted.txt\n", 0755),
    folder(QStringLiteral("./taldor-0.17.0/lib")),
    file(QStringLiteral("./taldor-0.17.0/lib/libx.so.1"), "library"),
    symlink(QStringLiteral("./taldor-0.17.0/lib/libx.so"), QStringLiteral("libx.so.1")),
    symlink(QStringLiteral("./taldor-0.17.0/lib/up"), QStringLiteral("../taldor")),
    hardlink(QStringLiteral("./taldor-0.17.0/lib/copy.so"), QStringLiteral("./taldor-0.17.0/lib/libx.so.1")),
};

// The batch text as cmd.exe runs it: each %NAME% of `environment` replaced by its value.
QString expanded_by_cmd(QString text, const QList<std::pair<QString, QString>>& environment) {
    for (const auto& [name, value] : environment) {
        // Names that are not in the list, such as %copied%, stay as they are. A lone "%" inside a
        // value, as in "taldor 100%", is left alone too.
        text.replace(u'%' + name + u'%', value);
    }
    return text;
}

} // namespace

void UpdateArchiveTest::unpacksTheProgramFolder() {
    TempFolder work;
    const QString archive = work.file(QStringLiteral("taldor-0.17.0.tar.gz"));
    write_archive(archive, GOOD_ARCHIVE);
    // Neither "staging" nor "unpacked" exists yet, so unpacking has to create both.
    const QString destination = work.file(QStringLiteral("staging/unpacked"));
    unpack_update_archive(archive, destination);
    const QString program = destination + QStringLiteral("/taldor-0.17.0");
    QCOMPARE(unpacked_program_folder(destination), program);
    QCOMPARE(file_bytes(program + QStringLiteral("/lib/libx.so")), QByteArray("library"));
    QCOMPARE(file_bytes(program + QStringLiteral("/lib/copy.so")), QByteArray("library"));
    // symLinkTarget() gives an absolute path, hence the comparison with absoluteFilePath(). It
    // would be empty if the link had been unpacked as a plain copy.
    QCOMPARE(QFileInfo(program + QStringLiteral("/lib/libx.so")).symLinkTarget(),
             QFileInfo(program + QStringLiteral("/lib/libx.so.1")).absoluteFilePath());
    // The modes 0755 and 0644 from the archive must survive: the program is executable and the
    // library is not.
    QVERIFY(QFileInfo(program + QStringLiteral("/taldor")).isExecutable());
    QVERIFY(!QFileInfo(program + QStringLiteral("/lib/libx.so.1")).isExecutable());
}

void UpdateArchiveTest::refusesHostileEntries_data() {
    QTest::addColumn<QList<ArchiveEntrySpec>>("entries");
    // Each row starts with this harmless entry, so the refusal has to hold for the whole archive
    // and not just skip the bad entry.
    const ArchiveEntrySpec fine = file(QStringLiteral("taldor/taldor"), "program");
    QTest::newRow("absolute path") << QList<ArchiveEntrySpec>{fine, file(QStringLiteral("/tmp/evil"), "x")};
    QTest::newRow("dot dot at the start")
        << QList<ArchiveEntrySpec>{fine, file(QStringLiteral("../evil"), "x")};
    QTest::newRow("dot dot inside") << QList<ArchiveEntrySpec>{
        fine, file(QStringLiteral("taldor/../../evil"), "x")};
    // taldor/lib/../evil would resolve to taldor/evil, still inside, yet a ".." in an entry's path
    // is refused wherever it leads. Only link targets may use it, as lib/up in GOOD_ARCHIVE does.
    QTest::newRow("dot dot even when it stays inside")
        << QList<ArchiveEntrySpec>{fine, file(QStringLiteral("taldor/lib/../evil"), "x")};
    // A backslash is an ordinary character in Linux file names but separates folders on Windows,
    // so it has to count as a separator here.
    QTest::newRow("backslash dot dot")
        << QList<ArchiveEntrySpec>{fine, file(QStringLiteral("taldor\\..\\..\\evil"), "x")};
    QTest::newRow("drive letter") << QList<ArchiveEntrySpec>{fine, file(QStringLiteral("C:/evil"), "x")};
    QTest::newRow("symlink to an absolute path")
        << QList<ArchiveEntrySpec>{fine, symlink(QStringLiteral("taldor/etc"), QStringLiteral("/etc"))};
    // Seen from taldor/, the first ".." reaches the unpack folder and the second one leaves it.
    QTest::newRow("symlink climbing out")
        << QList<ArchiveEntrySpec>{fine, symlink(QStringLiteral("taldor/out"), QStringLiteral("../../out"))};
    QTest::newRow("symlink at the top climbing out")
        << QList<ArchiveEntrySpec>{fine, symlink(QStringLiteral("out"), QStringLiteral(".."))};
    // Read as text, "y/.." cancels out to the unpack folder itself. But y is a link to that same
    // folder, so following it and then going up ends in the parent.
    QTest::newRow("symlink climbing after a name through another link")
        << QList<ArchiveEntrySpec>{fine, symlink(QStringLiteral("y"), QStringLiteral(".")),
                                   symlink(QStringLiteral("x"), QStringLiteral("y/.."))};
    // Hard link targets count from the top of the archive, so a single ".." already leaves it.
    QTest::newRow("hard link climbing out") << QList<ArchiveEntrySpec>{
        fine, hardlink(QStringLiteral("taldor/passwd"), QStringLiteral("../etc/passwd"))};
    QTest::newRow("hard link to an absolute path") << QList<ArchiveEntrySpec>{
        fine, hardlink(QStringLiteral("taldor/passwd"), QStringLiteral("/etc/passwd"))};
    QTest::newRow("character device")
        << QList<ArchiveEntrySpec>{fine, special(QStringLiteral("taldor/tty"), AE_IFCHR)};
    QTest::newRow("block device") << QList<ArchiveEntrySpec>{fine,
                                                             special(QStringLiteral("taldor/sda"), AE_IFBLK)};
    QTest::newRow("named pipe") << QList<ArchiveEntrySpec>{fine,
                                                           special(QStringLiteral("taldor/fifo"), AE_IFIFO)};
}

void UpdateArchiveTest::refusesHostileEntries() {
    QFETCH(QList<ArchiveEntrySpec>, entries);
    TempFolder work;
    const QString archive = work.file(QStringLiteral("hostile.tar.gz"));
    write_archive(archive, entries);
    // Several levels are missing on purpose: the check below also shows that not even "deep" was
    // created.
    const QString destination = work.file(QStringLiteral("deep/staging/unpacked"));
    QVERIFY_THROWS_EXCEPTION(UpdateArchiveError, unpack_update_archive(archive, destination));
    // Checked before anything is written: not even the harmless first entry is there.
    QVERIFY(!QFileInfo::exists(destination));
    QCOMPARE(folder_contents(work.path()), QStringList{QStringLiteral("hostile.tar.gz")});
}

void UpdateArchiveTest::helperTexts() {
    InstallHelperPlan plan;
    plan.wait_pid = 4242;
    // The apostrophe here and the percent sign in the install folder are the characters most
    // likely to break quoting in a shell and in a batch file.
    plan.source_dir = QStringLiteral("/home/o'brien/stage/taldor-0.17.0");
    plan.install_dir = QStringLiteral("/opt/taldor 100%");
    plan.staging_dir = QStringLiteral("/home/o'brien/stage");
    plan.restart_program = QStringLiteral("/opt/taldor 100%/taldor");
    const QString shell = shell_install_helper_text(plan);
    QVERIFY(shell.contains(QStringLiteral("pid=4242\n")));
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped apostrophe
    // added and the quote opened again: o'brien becomes o'\''brien.
    QVERIFY(shell.contains(QStringLiteral("source='/home/o'\\''brien/stage/taldor-0.17.0'\n")));
    // The install folder also holds files that the update does not bring, so the helper must copy
    // over it and not delete it; the batch text is held to the same below.
    QVERIFY(!shell.contains(QStringLiteral("rm -rf \"$install\"")));
    const QString batch = batch_install_helper_text(plan);
    QVERIFY(batch.contains(QStringLiteral("\"PID eq 4242\"")));
    QVERIFY(batch.contains(QStringLiteral("xcopy ")));
    // the folders come in the environment, where a "%" is no variable and needs no doubling
    const QString expanded = expanded_by_cmd(batch, batch_install_helper_environment(plan));
    // The slashes have become backslashes, and the one at the end tells xcopy that the destination
    // is a folder.
    QVERIFY2(expanded.contains(QStringLiteral("\"\\opt\\taldor 100%\\\" /E")), qPrintable(expanded));
    QVERIFY(!expanded.contains(QStringLiteral("rmdir /S /Q \"\\opt")));
}

void UpdateArchiveTest::batchHelperForACyrillicUserFolder() {
    InstallHelperPlan plan;
    plan.wait_pid = 77;
    plan.source_dir = QStringLiteral("C:/Users/Иван Петров/AppData/Local/Taldor/обновление/taldor-0.17.0");
    plan.install_dir = QStringLiteral("C:/Users/Иван Петров/Программы/Taldor");
    plan.staging_dir = QStringLiteral("C:/Users/Иван Петров/AppData/Local/Taldor/обновление");
    plan.restart_program = QStringLiteral("C:/Users/Иван Петров/Программы/Taldor/taldor.exe");
    const QString batch = batch_install_helper_text(plan);
    // cmd.exe reads the file in the OEM code page: nothing in it may depend on that
    for (const QChar character : batch) {
        QVERIFY2(character.unicode() < 0x80, qPrintable(batch));
    }
    const QList<std::pair<QString, QString>> environment = batch_install_helper_environment(plan);
    // The four paths of the plan travel in the environment. The process id is not among them, as
    // it is written into the text itself.
    QCOMPARE(environment.size(), 4);
    // Splitting at CR LF means the whole-line matches below also require Windows line endings.
    const QStringList lines = expanded_by_cmd(batch, environment).split(QStringLiteral("\r\n"));
    QVERIFY(
        lines.contains(QStringLiteral("xcopy \"C:\\Users\\Иван Петров\\AppData\\Local\\Taldor\\обновление\\"
                                      "taldor-0.17.0\\*\" \"C:\\Users\\Иван Петров\\Программы\\Taldor\\\" "
                                      "/E /I /Y /Q /H /R >NUL")));
    QVERIFY(lines.contains(
        QStringLiteral("rmdir /S /Q \"C:\\Users\\Иван Петров\\AppData\\Local\\Taldor\\обновление\"")));
    // %copied% is set while the batch runs, so it stays unexpanded here; the restart depends on
    // its being 0. The empty pair of quotes is the window title, because start would otherwise
    // take the first quoted argument for one.
    QVERIFY(lines.contains(
        QStringLiteral("if \"%copied%\"==\"0\" start \"\" /D \"C:\\Users\\Иван Петров\\Программы\\"
                       "Taldor\" \"C:\\Users\\Иван Петров\\Программы\\Taldor\\taldor.exe\"")));
    // every variable the file reads is set, and only those
    QStringList read_names;
    for (const QRegularExpressionMatch& match :
         QRegularExpression(QStringLiteral("%(TALDOR_[A-Z_]+)%")).globalMatch(batch)) {
        read_names.append(match.captured(1));
    }
    // A variable may be read on several lines, and its order of use need not match the environment
    // list, so duplicates go and both lists are sorted before comparing.
    read_names.removeDuplicates();
    QStringList set_names;
    for (const auto& [name, value] : environment) {
        set_names.append(name);
    }
    read_names.sort();
    set_names.sort();
    QCOMPARE(read_names, set_names);
}

void UpdateArchiveTest::helperInstallsAfterTheProgramEnds() {
#ifdef Q_OS_WIN
    QSKIP("the shell helper runs on Linux");
#endif
    TempFolder work;
    const QString install = work.file(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(install + QStringLiteral("/backups")));
    QVERIFY(QDir().mkpath(install + QStringLiteral("/lib")));
    // The old install mixes files that the archive replaces (taldor, lib/libx.so.1) with files it
    // lacks (config.ini, log.txt, backups, labels.txt), so both outcomes can be checked.
    work.write(QStringLiteral("program/config.ini"), "[api]\n");
    work.write(QStringLiteral("program/log.txt"), "old log\n");
    work.write(QStringLiteral("program/backups/b.json"), "[]");
    work.write(QStringLiteral("program/labels.txt"), "label");
    work.write(QStringLiteral("program/taldor"), "old program");
    work.write(QStringLiteral("program/lib/libx.so.1"), "old library");
    const QString archive = work.file(QStringLiteral("taldor-0.17.0.tar.gz"));
    write_archive(archive, GOOD_ARCHIVE);
    const QString staging = work.file(QStringLiteral("staging/taldor-0.17.0"));

    // The "program" the helper waits for: ends when its input closes.
    QProcess running;
    // cat without arguments reads its input until it is closed, so the test decides exactly when
    // the "program" ends.
    running.start(QStringLiteral("cat"), {});
    QVERIFY(running.waitForStarted());
    // Returns while cat is still running: by then the files are staged and the helper script lies
    // beside the staging folder.
    install_update_archive(archive, install, staging, running.processId(),
                           install + QStringLiteral("/taldor"));
    const QString helper = work.file(QStringLiteral("staging/install-taldor-0.17.0.sh"));
    QVERIFY(QFileInfo::exists(helper));

    // While the program runs nothing is copied.
    QTest::qWait(400);
    QCOMPARE(file_bytes(install + QStringLiteral("/taldor")), QByteArray("old program"));
    QVERIFY(QFileInfo::exists(staging));

    running.closeWriteChannel();
    // Also collects the ended child process; until then its process id would still exist for the
    // waiting helper.
    QVERIFY(running.waitForFinished());
    // The helper removes the staging folder and itself, so the disappearance of both is the signal
    // that copying is over and the files can be read.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(helper) && !QFileInfo::exists(staging), 15000);

    QCOMPARE(file_bytes(install + QStringLiteral("/taldor")),
             QByteArray("#!/bin/sh\necho restarted > restarted.txt\n"));
    QCOMPARE(file_bytes(install + QStringLiteral("/lib/libx.so.1")), QByteArray("library"));
    QCOMPARE(file_bytes(install + QStringLiteral("/lib/libx.so")), QByteArray("library"));
    // The copy has to keep links as links; the content check above would also pass for a plain
    // copy of the library.
    QVERIFY(QFileInfo(install + QStringLiteral("/lib/libx.so")).isSymLink());
    // What the update does not bring stays.
    QCOMPARE(file_bytes(install + QStringLiteral("/config.ini")), QByteArray("[api]\n"));
    QCOMPARE(file_bytes(install + QStringLiteral("/log.txt")), QByteArray("old log\n"));
    QCOMPARE(file_bytes(install + QStringLiteral("/backups/b.json")), QByteArray("[]"));
    QCOMPARE(file_bytes(install + QStringLiteral("/labels.txt")), QByteArray("label"));
    // The program was started again in its folder.
    QTRY_COMPARE_WITH_TIMEOUT(file_bytes(install + QStringLiteral("/restarted.txt")),
                              QByteArray("restarted\n"), 15000);
}

void UpdateArchiveTest::refusedArchiveStartsNoHelper() {
    TempFolder work;
    const QString install = work.file(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(install));
    work.write(QStringLiteral("program/taldor"), "old program");
    const QString archive = work.file(QStringLiteral("taldor-0.17.0.tar.gz"));
    // A valid program entry followed by a link to "/": the archive has to be refused although its
    // first part could be installed.
    write_archive(archive, {file(QStringLiteral("taldor/taldor"), "new"),
                            symlink(QStringLiteral("x"), QStringLiteral("/"))});
    const QString staging = work.file(QStringLiteral("staging/taldor-0.17.0"));
    QVERIFY_THROWS_EXCEPTION(UpdateArchiveError,
                             install_update_archive(archive, install, staging, 1, QString()));
    // Holds whether the staging folder was never made or was left empty; in both cases there is no
    // helper script and no unpacked file.
    QCOMPARE(folder_contents(work.file(QStringLiteral("staging"))), QStringList());
    QCOMPARE(file_bytes(install + QStringLiteral("/taldor")), QByteArray("old program"));
}

TALDOR_REGISTER_TEST(UpdateArchiveTest);
#include "update_archive_test.moc"
