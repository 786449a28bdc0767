#include "app/taldor_version.h"
#include "exchange/table_autosave.h"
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
#include <QUrl>
#include <chrono>
#include <memory>
#include <set>

using namespace taldor;
using taldor::testing::KolvexLocal;
using taldor::testing::KolvexLocalOptions;
using taldor::testing::TempFolder;

namespace {

constexpr int START_TIMEOUT_MS = 30000;
const char* const RESTORED = "Рабочая таблица восстановлена";
// How long the program may take past the autosave's deadline to have a write on disk: the timer
// runs late when the GUI thread is busy, and the write itself takes a moment.
constexpr qint64 WRITE_LEEWAY_MS = 1500;
// Edits made by the input plugin before the program is killed (one every 500 ms).
constexpr int STREAMED_EDITS = 16;

// The program's executable: in $TALDOR_BIN_DIR, else in ../bin beside the test executable.
QString program_executable() {
    QString dir = qEnvironmentVariable("TALDOR_BIN_DIR");
    if (dir.isEmpty()) {
        dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin"));
    }
    return QDir(dir).filePath(QStringLiteral("taldor"));
}

// The input plugin that keeps editing the program's table: in plugins/generic beside the test.
QString edit_stream_plugins_dir() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("plugins"));
}

qint64 steady_ms() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

// The journal of the input plugin: edit number and the moment it was made (steady clock, ms).
std::vector<std::pair<int, qint64>> streamed_edits(const QByteArray& journal) {
    std::vector<std::pair<int, qint64>> edits;
    for (const QByteArray& line : journal.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2) {
            edits.emplace_back(fields[0].toInt(), fields[1].toLongLong());
        }
    }
    return edits;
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
    void aStreamOfEditsIsOnDiskWithinTheDeadline();

private:
    // Starts the copy (with `environment` added), waits until `ready` holds (at most
    // START_TIMEOUT_MS), then SIGKILLs it. Returns the steady clock just before the kill.
    qint64 run_until(const std::function<bool()>& ready, const QProcessEnvironment& added = {});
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

qint64 AutosaveProcessTest::run_until(const std::function<bool()>& ready, const QProcessEnvironment& added) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(added);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", m_home.path());
    environment.insert("TUFUP_BASE_URL", m_service->base_url() + "/updates/");
    program.setProcessEnvironment(environment);
    program.setProgram(m_folder->file("taldor"));
    program.setWorkingDirectory(m_folder->path());
    program.start();
    if (!program.waitForStarted(START_TIMEOUT_MS)) {
        QTest::qFail(qPrintable(program.errorString()), __FILE__, __LINE__);
        return 0;
    }
    const bool done = QTest::qWaitFor(ready, START_TIMEOUT_MS);
    const bool still_running = program.state() == QProcess::Running;
    const qint64 killed_at = steady_ms();
    program.kill();
    const bool ended = program.waitForFinished(START_TIMEOUT_MS);
    if (!ended || !still_running || !done || program.exitStatus() != QProcess::CrashExit) {
        QTest::qFail(qPrintable(QStringLiteral("ended %1, running until killed %2, ready %3\n%4\n%5")
                                    .arg(ended)
                                    .arg(still_running)
                                    .arg(done)
                                    .arg(QString::fromUtf8(program.readAllStandardError()),
                                         QString::fromUtf8(m_folder->read("log.txt")))),
                     __FILE__, __LINE__);
    }
    return killed_at;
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

void AutosaveProcessTest::aStreamOfEditsIsOnDiskWithinTheDeadline() {
    // A storekeeper scans an item every 500 ms and the process is killed in the middle: every
    // edit made more than the autosave's 3 s (and a leeway) before the kill is in the file. A
    // save that waited for a pause in the edits would have written none of them.
    QFile::remove(m_folder->file("autosave.json"));
    const QString journal = m_folder->file("edits.txt");
    QFile::remove(journal);
    QProcessEnvironment added;
    added.insert("QT_PLUGIN_PATH", edit_stream_plugins_dir());
    added.insert("QT_QPA_GENERIC_PLUGINS",
                 "taldoreditstream:" + QString::fromLatin1(QUrl::toPercentEncoding(journal)));
    const qint64 killed_at = run_until(
        [&] { return streamed_edits(m_folder->read("edits.txt")).size() >= size_t(STREAMED_EDITS); }, added);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY2(QFile::exists(m_folder->file("autosave.json")), "the program saved none of the edits");
    std::set<std::string> saved_names;
    for (const nlohmann::ordered_json& row : read_table_file(m_folder->file("autosave.json"))) {
        saved_names.insert(row.value("name", std::string()));
    }
    int old_enough = 0;
    for (const auto& [number, made_at] : streamed_edits(m_folder->read("edits.txt"))) {
        if (made_at + TableAutosave::AUTOSAVE_DELAY_MS + WRITE_LEEWAY_MS > killed_at) {
            continue;
        }
        ++old_enough;
        const std::string name = QStringLiteral("Скан %1").arg(number).toStdString();
        QVERIFY2(saved_names.count(name) == 1,
                 qPrintable(QStringLiteral("%1, made %2 ms before the kill, is not in autosave.json")
                                .arg(QString::fromStdString(name))
                                .arg(killed_at - made_at)));
    }
    // the stream ran long enough for the deadline to matter
    QVERIFY2(old_enough >= 5, qPrintable(QString::number(old_enough)));
}

TALDOR_REGISTER_TEST(AutosaveProcessTest);
#include "autosave_process_test.moc"
