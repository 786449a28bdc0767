/*
 * Checks the folders and the trusted root file that the update client needs before it can work.
 * The first tests call local_update_folders and install_trusted_root directly; the last one goes
 * through create_update_client and shows both at work, together with the reset setting. Real
 * temporary folders are used, while the client is a fake that records the settings it was created
 * with. The three root texts differ, so the bytes found in root.json tell which source was used.
 */
#include "fake_update_client.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"
#include "update/local_state.h"
#include "update/update_context.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace taldor;
using namespace taldor::update;
using taldor::testing::FakeUpdateScript;
using taldor::testing::TempFolder;

class UpdateLocalStateTest : public QObject {
    Q_OBJECT

private slots:
    void foldersUnderHome();
    void trustedRoot_data();
    void trustedRoot();
    void clientCreationPreparesTheFolders_data();
    void clientCreationPreparesTheFolders();
};

namespace {

// Shipped file bytes with a byte order mark, CR LF and a trailing blank: a copy keeps them all.
const QByteArray SHIPPED = "\xEF\xBB\xBF{\"signed\": {\"_type\": \"root\"}}\r\n ";
// Holds bytes outside ASCII, so a change of encoding on the way to disk would break the byte
// comparison.
const QByteArray EMBEDDED = "{\"signed\":{\"_type\":\"root\",\"note\":\"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87\"}}";
const QByteArray PRESENT = "{\"already\": true}";

} // namespace

// The folders are derived from the home path as text; /home/user need not exist.
void UpdateLocalStateTest::foldersUnderHome() {
    const LocalUpdateFolders folders = local_update_folders(QStringLiteral("/home/user"));
    QCOMPARE(folders.client_dir, QStringLiteral("/home/user/.taldor/") + UPDATE_CLIENT_FOLDER);
    QCOMPARE(folders.metadata_dir, folders.client_dir + QStringLiteral("/metadata"));
    QCOMPARE(folders.targets_dir, folders.client_dir + QStringLiteral("/targets"));
}

// The rows fix the order of the sources: a file already present wins, then the shipped file, then
// the embedded bytes. `written` is false when the file was there already and also when there was
// no source.
void UpdateLocalStateTest::trustedRoot_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("shipped");
    QTest::addColumn<QByteArray>("embedded");
    QTest::addColumn<QByteArray>("expected"); // empty: no root.json afterwards
    QTest::addColumn<bool>("written");
    QTest::newRow("present: nothing written") << true << true << EMBEDDED << PRESENT << false;
    QTest::newRow("shipped file copied byte for byte") << false << true << EMBEDDED << SHIPPED << true;
    QTest::newRow("embedded text without a shipped file") << false << false << EMBEDDED << EMBEDDED << true;
    QTest::newRow("neither") << false << false << QByteArray() << QByteArray() << false;
}

void UpdateLocalStateTest::trustedRoot() {
    QFETCH(bool, present);
    QFETCH(bool, shipped);
    QFETCH(QByteArray, embedded);
    QFETCH(QByteArray, expected);
    QFETCH(bool, written);
    TempFolder folder;
    // The metadata folder is made first, since the file placed below and the installed root both
    // go into it.
    QVERIFY(QDir().mkpath(folder.file(QStringLiteral("metadata"))));
    if (present) {
        folder.write(QStringLiteral("metadata/root.json"), PRESENT);
    }
    if (shipped) {
        folder.write(QStringLiteral("root.json"), SHIPPED);
    }
    // The shipped path is passed in every row, even when no file was written there. A path to a
    // missing file must lead on to the embedded bytes.
    QCOMPARE(install_trusted_root(folder.file(QStringLiteral("metadata")),
                                  folder.file(QStringLiteral("root.json")), embedded),
             written);
    const QString root = folder.file(QStringLiteral("metadata/root.json"));
    // An empty `expected` means that no file may exist, not that an empty one was written.
    QCOMPARE(QFile::exists(root), !expected.isEmpty());
    if (!expected.isEmpty()) {
        QCOMPARE(folder.read(QStringLiteral("metadata/root.json")), expected);
    }
}

// Blanks around the value are ignored, so " 1 " resets as "yes" does. "2" and an empty value leave
// the state alone.
void UpdateLocalStateTest::clientCreationPreparesTheFolders_data() {
    QTest::addColumn<QString>("reset");
    QTest::addColumn<bool>("old_files_gone");
    QTest::newRow("TUFUP_RESET=yes starts afresh") << "yes" << true;
    QTest::newRow("TUFUP_RESET=1 starts afresh") << " 1 " << true;
    QTest::newRow("TUFUP_RESET=2 keeps the state") << "2" << false;
    QTest::newRow("TUFUP_RESET unset keeps the state") << "" << false;
}

void UpdateLocalStateTest::clientCreationPreparesTheFolders() {
    QFETCH(QString, reset);
    QFETCH(bool, old_files_gone);
    TempFolder home;
    TempFolder program;
    program.write(QStringLiteral("root.json"), SHIPPED);
    const LocalUpdateFolders folders = local_update_folders(home.path());
    // The folders must exist before the two old files are written into them. The targets folder is
    // not made here; creating the client has to do that.
    QVERIFY(QDir().mkpath(folders.metadata_dir));
    // The old root differs from the shipped one, and timestamp.json has no shipped counterpart, so
    // the two files show separately whether the state was kept or cleared.
    home.write(QStringLiteral(".taldor/") + UPDATE_CLIENT_FOLDER + QStringLiteral("/metadata/root.json"),
               PRESENT);
    home.write(QStringLiteral(".taldor/") + UPDATE_CLIENT_FOLDER + QStringLiteral("/metadata/timestamp.json"),
               "{}");

    FakeUpdateScript script;
    UpdateCheckContext context;
    context.component = taldor::testing::fake_update_component(script);
    context.environment.reset = reset;
    context.home_dir = home.path();
    context.install_dir = program.path();
    context.current_version = QStringLiteral("0.16.2");
    context.shipped_root_path = program.file(QStringLiteral("root.json"));
    QVERIFY(create_update_client(context, QStringLiteral("http://127.0.0.1:9/updates/")) != nullptr);

    QVERIFY(QFileInfo(folders.targets_dir).isDir());
    // Nothing writes this file again, so it is still there exactly when the old state was kept.
    QCOMPARE(QFile::exists(folders.metadata_dir + QStringLiteral("/timestamp.json")), !old_files_gone);
    QFile root(folders.metadata_dir + QStringLiteral("/root.json"));
    QVERIFY(root.open(QIODevice::ReadOnly));
    // After a reset there is no root left and the shipped one is installed. Without a reset the
    // present root stays, by the rule tested in trustedRoot.
    QCOMPARE(root.readAll(), old_files_gone ? SHIPPED : PRESENT);

    // The script records each creation, so the settings can be read back although the client
    // itself is only a fake.
    QCOMPARE(script.created_with.size(), 1);
    const UpdateClientSettings& settings = script.created_with.first();
    QCOMPARE(settings.app_name, QStringLiteral("taldor"));
    QCOMPARE(settings.install_dir, program.path());
    QCOMPARE(settings.current_version, QStringLiteral("0.16.2"));
    QCOMPARE(settings.metadata_dir, folders.metadata_dir);
    QCOMPARE(settings.target_dir, folders.targets_dir);
    // The metadata and targets addresses are formed by adding to the base, whose closing slash is
    // not doubled; both keep a slash at the end.
    QCOMPARE(settings.metadata_base_url, QStringLiteral("http://127.0.0.1:9/updates/metadata/"));
    QCOMPARE(settings.target_base_url, QStringLiteral("http://127.0.0.1:9/updates/targets/"));
    QVERIFY(settings.refresh_required);
}

// Registration comes after the class and its slots; the moc file included next supplies the
// meta-object code for the Q_OBJECT class declared here.
TALDOR_REGISTER_TEST(UpdateLocalStateTest);
#include "update_local_state_test.moc"
