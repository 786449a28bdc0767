#include "app/taldor_version.h"
#include "exchange/table_file.h"
#include "support/kolvex_local.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"
#include "update_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <memory>

using namespace taldor;
using taldor::testing::KolvexLocal;
using taldor::testing::KolvexLocalOptions;
using taldor::testing::TempFolder;

namespace {

constexpr int START_TIMEOUT_MS = 30000;
const char* const RESTORED = "Рабочая таблица восстановлена";

// The program's executable: in $TALDOR_BIN_DIR, else in ../bin beside the test executable.
QString program_executable() {
    QString dir = qEnvironmentVariable("TALDOR_BIN_DIR");
    if (dir.isEmpty()) {
        dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin"));
    }
    return QDir(dir).filePath(QStringLiteral("taldor"));
}

} // namespace

// The real program against a folder of its own (it reads config.ini and writes log.txt and
// autosave.json beside its executable, so a copy of it runs there): the table it saves by
// itself after a change survives SIGKILL and comes back at the next start.
class AutosaveProcessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tableSavedByTheProgramSurvivesSigkill();

private:
    // Starts the copy, waits until `ready` holds (at most START_TIMEOUT_MS), then SIGKILLs it.
    void run_until(const std::function<bool()>& ready);
    int restored_lines() const {
        return QString::fromUtf8(m_folder->read("log.txt")).count(QString::fromUtf8(RESTORED));
    }

    std::unique_ptr<KolvexLocal> m_service;
    std::unique_ptr<TempFolder> m_folder;
    // An update repository that holds the running version, and the home of the program's
    // update client: both update checks find the program up to date and nothing leaves the
    // machine.
    TempFolder m_updates;
    TempFolder m_home;
};

void AutosaveProcessTest::initTestCase() {
    const std::filesystem::path updates = m_updates.path().toStdString();
    const publish::PublishOptions publishing{updates / "repository", updates / "key.json"};
    publish::init_repository(publishing);
    const std::filesystem::path archive = updates / ("taldor-" + APP_VERSION.toStdString() + ".tar.gz");
    m_updates.write(QString::fromStdString(archive.filename().string()), "the running version");
    publish::add_target(publishing, archive);
    m_service = std::make_unique<KolvexLocal>(KolvexLocalOptions{
        false,
        {},
        {},
        {},
        {QStringLiteral("--updates"), QString::fromStdString(publishing.repository.string())}});
    QVERIFY2(m_service->is_running(), qPrintable(m_service->error()));
    m_folder = std::make_unique<TempFolder>();
    const QString copy = m_folder->file("taldor");
    QVERIFY2(QFile::copy(program_executable(), copy), qPrintable(program_executable()));
    QVERIFY(QFile::copy(QString::fromStdString((publishing.repository / "metadata" / "1.root.json").string()),
                        m_folder->file("root.json")));
    m_folder->write("config.ini", "[api]\nkolvex_api = " + m_service->base_url().toUtf8() +
                                      "\n\n[defaults]\ndecimal_places_price_cost = 2\n");
}

void AutosaveProcessTest::run_until(const std::function<bool()>& ready) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", m_home.path());
    environment.insert("TUFUP_BASE_URL", m_service->base_url() + "/updates/");
    program.setProcessEnvironment(environment);
    program.setProgram(m_folder->file("taldor"));
    program.setWorkingDirectory(m_folder->path());
    program.start();
    QVERIFY2(program.waitForStarted(START_TIMEOUT_MS), qPrintable(program.errorString()));
    const bool done = QTest::qWaitFor(ready, START_TIMEOUT_MS);
    const bool still_running = program.state() == QProcess::Running;
    program.kill();
    QVERIFY(program.waitForFinished(START_TIMEOUT_MS));
    QVERIFY2(still_running, program.readAllStandardError().constData());
    QVERIFY2(done, qPrintable(QString::fromUtf8(m_folder->read("log.txt"))));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
}

void AutosaveProcessTest::tableSavedByTheProgramSurvivesSigkill() {
    // A table written on one line, with an old member name and amounts that do not add up:
    // the program restores it, recomputes it and saves it a few seconds later in its own layout.
    const QByteArray foreign =
        R"([{"name":"Кеды","quantity":3.0,"cost":10.0,"price":15.0,"cost_amount":1.0,)"
        R"("item_id":"77"},{},{"name":"Туфли","quantity":1.0,"cost":2.5,"price":4.0}])";
    m_folder->write("autosave.json", foreign);
    run_until([this] {
        const QByteArray bytes = m_folder->read("autosave.json");
        return bytes.startsWith("[\n  {") && restored_lines() == 1;
    });
    if (QTest::currentTestFailed()) {
        return;
    }
    // killed a moment after the program's own save: the file is whole and holds the table
    const std::vector<nlohmann::ordered_json> saved = read_table_file(m_folder->file("autosave.json"));
    QCOMPARE(saved.size(), size_t(3));
    QVERIFY(saved[0]["name"] == "Кеды");
    QVERIFY(saved[0]["cost_amount"] == 30.0);
    QVERIFY(saved[0]["price_amount"] == 45.0);
    QVERIFY(saved[0]["id"] == "77");
    QVERIFY(saved[1]["name"] == "");
    QVERIFY(saved[2]["cost_amount"] == 2.5);
    const QByteArray written = m_folder->read("autosave.json");
    QCOMPARE(written, table_file_text(nlohmann::ordered_json(saved)));

    // the next start finds the same three rows
    run_until([this] { return restored_lines() == 2; });
    if (QTest::currentTestFailed()) {
        return;
    }
    const QString log = QString::fromUtf8(m_folder->read("log.txt"));
    QVERIFY2(log.contains("autosave.json, строк: 3"), qPrintable(log));
    QCOMPARE(read_table_file(m_folder->file("autosave.json")).size(), size_t(3));
}

TALDOR_REGISTER_TEST(AutosaveProcessTest);
#include "autosave_process_test.moc"
