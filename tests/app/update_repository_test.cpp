// The whole update check on the window with the real TUF client: kolvex-local serves a repository
// that the publishing tool made, and the program offers what was published.
#include "support/fake_time.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"
#include "update/default_component.h"
#include "update/local_state.h"
#include "update_repository.h"
#include "window_fixture.h"

#include <QFile>
#include <QTest>

using namespace taldor;
using namespace taldor::testing;

namespace {

// A published repository, served by a kolvex-local of its own, and a home folder whose update
// client trusts the repository's root.
class PublishedRepository {
public:
    // The order matters. kolvex-local receives the repository's path among its arguments, so the
    // repository is created first; QFile::copy makes no directories, so the client's folders exist
    // before the root is copied into them.
    PublishedRepository() {
        publish::init_repository(m_options);
        m_service = std::make_unique<KolvexLocal>(KolvexLocalOptions{
            false,
            {},
            {},
            {},
            {QStringLiteral("--updates"), QString::fromStdString(m_options.repository.string())}});
        const update::LocalUpdateFolders folders = update::local_update_folders(m_home.path());
        update::ensure_local_update_folders(folders);
        QFile::copy(QString::fromStdString((m_options.repository / "metadata" / "1.root.json").string()),
                    folders.metadata_dir + QStringLiteral("/root.json"));
    }

    // Can be called several times, in any order of versions. "0.17.0" becomes
    // taldor-0.17.0.tar.gz, and that name is the only thing that tells one version from another,
    // as the contents are the same. The file is closed before add_target so that the buffered
    // bytes are on disk when it becomes a target.
    void publish(const QString& version) {
        const std::filesystem::path archive = m_base / ("taldor-" + version.toStdString() + ".tar.gz");
        QFile file(QString::fromStdString(archive.string()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not unpacked by these tests");
        file.close();
        publish::add_target(m_options, archive);
    }
    std::filesystem::path metadata_file(const char* name) const {
        return m_options.repository / "metadata" / name;
    }

    bool running() const { return m_service->is_running(); }
    // The leading newline lets the section follow a configuration text that does not end its last
    // line.
    QByteArray updates_section() const {
        return "\n[updates]\nbase_url = " + m_service->base_url().toUtf8() + "/updates/\n";
    }
    const QString& home() const { return m_home_path; }

private:
    // Members are built in this order and depend on it: the paths come from the folders, and the
    // options from m_base. m_service stands last, so it is destroyed first, while the folders it
    // serves still exist.
    TempFolder m_folder;
    TempFolder m_home;
    QString m_home_path = m_home.path();
    std::filesystem::path m_base = m_folder.path().toStdString();
    publish::PublishOptions m_options{m_base / "repository", m_base / "maker" / "key.json"};
    std::unique_ptr<KolvexLocal> m_service;
};

} // namespace

class UpdateRepositoryTest : public QObject {
    Q_OBJECT

private slots:
    void publishedVersionIsOffered_data();
    void publishedVersionIsOffered();
    void tamperedRepositoryIsRefused();

private:
    // Runs "Проверить обновления" on a window whose configuration names the repository.
    QList<RecordedPrompt> check(PublishedRepository& repository, ScriptedPrompts& prompts);

    WindowFixture m_fixture;
};

// The home folder is switched before the window and its update component exist, so that the client
// finds the root.json stored there. The window is declared last and is destroyed before the switch
// ends. The caller scripts the boxes beforehand.
QList<RecordedPrompt> UpdateRepositoryTest::check(PublishedRepository& repository, ScriptedPrompts& prompts) {
    m_fixture.new_folder();
    m_fixture.folder().write(QStringLiteral("config.ini"),
                             m_fixture.config_text() + repository.updates_section());
    const HomeFolder home(repository.home());
    FakeTime time;
    MainWindow window(m_fixture.file(QStringLiteral("config.ini")), time.timing(),
                      update::make_default_update_component());
    // The records are read right after the trigger, so the check has to run to its end inside the
    // command.
    window.test_view().commands.check_updates->trigger();
    return prompts.recorded();
}

void UpdateRepositoryTest::publishedVersionIsOffered_data() {
    QTest::addColumn<QStringList>("published");
    // PromptKind travels as an int, which needs no metatype declaration; the test casts it back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.17.0 over 0.16.2") << QStringList{"0.16.2", "0.17.0"} << int(PromptKind::Question)
                                        << "Доступна новая версия 0.17.0. Обновить сейчас?";
    // Compared as text, 0.9.0 would rank above the running 0.16.2 and be offered. Compared by
    // numbers, both published versions are older, so the box only informs. The higher one is
    // published first, so the order of publishing does not help either.
    QTest::newRow("0.10.0 is newer than 0.9.0")
        << QStringList{"0.10.0", "0.9.0"} << int(PromptKind::Information) << "Установлена последняя версия.";
    QTest::newRow("only the running version")
        << QStringList{"0.16.2"} << int(PromptKind::Information) << "Установлена последняя версия.";
}

void UpdateRepositoryTest::publishedVersionIsOffered() {
    QFETCH(QStringList, published);
    QFETCH(int, kind);
    QFETCH(QString, text);
    PublishedRepository repository;
    QVERIFY(repository.running());
    for (const QString& version : published) {
        repository.publish(version);
    }
    ScriptedPrompts prompts;
    // An offer is declined, which ends the test at the question: the archive holds one line of
    // text and could not be installed.
    prompts.expect_box(PromptKind(kind),
                       kind == int(PromptKind::Question) ? QMessageBox::No : QMessageBox::Ok);
    const auto recorded = check(repository, prompts);
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(recorded.first().title, QStringLiteral("Обновление"));
    QCOMPARE(recorded.first().text, text);
}

// targets.json edited after signing: the check fails and says why; nothing is offered.
void UpdateRepositoryTest::tamperedRepositoryIsRefused() {
    PublishedRepository repository;
    QVERIFY(repository.running());
    repository.publish(QStringLiteral("0.17.0"));
    QFile targets(QString::fromStdString(repository.metadata_file("targets.json").string()));
    QVERIFY(targets.open(QIODevice::ReadWrite));
    QByteArray bytes = targets.readAll();
    // Both names have the same length, so the JSON stays well formed and the file keeps its size;
    // what no longer matches is the signed content.
    bytes.replace("taldor-0.17.0.tar.gz", "taldor-0.18.0.tar.gz");
    // readAll left the position at the end. Emptying the file also brings the position back to 0,
    // so the new bytes start at the beginning and not after a gap.
    targets.resize(0);
    targets.write(bytes);
    targets.close();
    ScriptedPrompts prompts;
    prompts.expect_warning();
    const auto recorded = check(repository, prompts);
    QCOMPARE(recorded.size(), 1);
    QVERIFY2(!recorded.first().text.contains(QStringLiteral("0.18.0")), qPrintable(recorded.first().text));
}

TALDOR_REGISTER_TEST(UpdateRepositoryTest);
#include "update_repository_test.moc"
