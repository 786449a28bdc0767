/*
 * Runs the early update check and the window update check against a scripted client and scripted
 * message boxes, so no real repository or user is needed. A table row is a CheckCase; CheckRun
 * turns it into an UpdateCheckContext, and the test slot passes that context to the check and then
 * calls verify. The FakeUpdateScript held by CheckRun carries the client's answers in and the
 * record of created clients and installations out. Expected boxes do double duty: they script the
 * replies before the check and are compared with what was shown after it, so verify has to run
 * last.
 */
#include "fake_update_client.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"
#include "update/update_checks.h"

#include <QTest>
#include <QWidget>
#include <stdexcept>

using namespace taldor;
using namespace taldor::update;
using taldor::testing::FakeUpdateScript;
using taldor::testing::ScriptedPrompts;
using taldor::testing::TempFolder;

namespace {

// Ends the three early-check warnings, where startup goes on without the update. The window
// check's warnings do not carry it.
const QString SKIPPED = QStringLiteral("\nШаг обновления будет пропущен.");
const QString STARTED =
    QStringLiteral("I:Обновление запущено. Приложение будет закрыто для завершения установки.");
const QString ASK_17 = QStringLiteral("Q:Доступна новая версия 0.17.0. Обновить сейчас?");
const QString CONFIG_URL = QStringLiteral("http://127.0.0.1:9/configured/");
const QString BUILTIN_URL = QStringLiteral("http://127.0.0.1:9/builtin");

// Chooses how the CheckRun constructor fills the context's component: a working fake, a component
// with only an error text, or a fake whose creation fails with a message.
enum class Component { Available, Unavailable, CreationFails };

// One run of a check: the environment, the configuration, the client's answers and what the user
// answers; then the boxes expected ("I:", "W:", "C:" or "Q:" and the text), the result and the
// repository the client was created for (empty: not created).
struct CheckCase {
    QString env_base{};
    QString env_force{};
    QString config_base = CONFIG_URL;
    // The default does not force, so a row that leaves both force settings alone expects the
    // question before an installation.
    QString config_force = QStringLiteral("0");
    bool config_fails = false;
    QString builtin = BUILTIN_URL;
    Component component = Component::Available;
    QString check_error{};
    // When false, the client gives no description at all and flag and latest are ignored. That
    // differs from a description whose two parts are both empty.
    bool described = true;
    std::optional<bool> flag{};
    std::optional<QString> latest{};
    QByteArray targets_json{}; // what the repository's targets.json holds; empty: the GET fails
    QString install_error{};
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // Boxes in the order shown, each with its kind letter in front. A Question entry is answered
    // with `answer`, the others with Ok.
    QStringList boxes{};
    bool started = false;
    // The configured address is the default, so a row where no client may be created, or where
    // another address wins, must say so.
    QString created_for = CONFIG_URL;
};

// Only the first character is read, so an entry of `boxes` must not be empty. An unknown letter
// counts as a question.
PromptKind kind_of(const QString& box) {
    switch (box.at(0).toLatin1()) {
    case 'I':
        return PromptKind::Information;
    case 'W':
        return PromptKind::Warning;
    case 'C':
        return PromptKind::Critical;
    default:
        return PromptKind::Question;
    }
}

// The reverse of kind_of, used for boxes that were really shown. A kind without a letter is
// written with its full name, so it cannot equal an expected entry and the failed comparison names
// it.
QString box_text(PromptKind kind, const QString& text) {
    const QString letter = kind == PromptKind::Information ? QStringLiteral("I")
                           : kind == PromptKind::Warning   ? QStringLiteral("W")
                           : kind == PromptKind::Critical  ? QStringLiteral("C")
                           : kind == PromptKind::Question  ? QStringLiteral("Q")
                                                           : prompt_kind_name(kind);
    return letter + QLatin1Char(':') + text;
}

// Runs one case through `run` (the early or the window check) and compares everything it shows
// and does.
class CheckRun {
public:
    // Fills the script first and builds the component from it afterwards. Nothing is run here; the
    // test slot passes context() to the check under test.
    explicit CheckRun(const CheckCase& c) : m_case(c) {
        m_script.description = c.described
                                   ? std::optional<UpdateDescription>(UpdateDescription{c.flag, c.latest})
                                   : std::nullopt;
        m_script.check_error = c.check_error;
        m_script.install_error = c.install_error;
        // Matches the name in front of the versions in TARGETS_WITH_17, so those archives count as
        // belonging to the running program.
        m_script.archive_name = QStringLiteral("taldor");
        switch (c.component) {
        case Component::Available:
            // The component works on the member m_script, since verify later reads created_with,
            // installs and installed from it. The script therefore has to live as long as the run.
            m_context.component = taldor::testing::fake_update_component(m_script);
            break;
        case Component::Unavailable:
            m_context.component.unavailable_error = QStringLiteral("no client library");
            break;
        case Component::CreationFails:
            m_context.component =
                taldor::testing::fake_update_component(m_script, QStringLiteral("root.json is bad"));
            break;
        }
        m_context.environment.base_url = c.env_base;
        m_context.environment.force_update = c.env_force;
        m_context.home_dir = m_home.path();
        m_context.install_dir = m_program.path();
        // Cases are built around this version: 0.17.0 is newer and gets offered, while 0.16.2 is
        // up to date.
        m_context.current_version = QStringLiteral("0.16.2");
        m_context.builtin_base_url = c.builtin;
        // The lambda holds `this`, as does quit below, so a CheckRun must stay where it was
        // constructed while its context is in use. An empty targets_json becomes an exception, the
        // way a refused connection would look to the caller.
        m_context.fetch_text = [this](const QString& url) -> QByteArray {
            m_fetched.append(url);
            if (m_case.targets_json.isEmpty()) {
                throw std::runtime_error("connection refused");
            }
            return m_case.targets_json;
        };
        // Only counts the call, so the test process goes on and verify can require exactly one
        // quit after a started update.
        m_context.quit = [this] { ++m_quits; };
        // The replies must be registered before the check runs. With {ASK_17, STARTED} and the
        // default answer, the question gets Yes and the information box gets Ok.
        for (const QString& box : c.boxes) {
            const PromptKind kind = kind_of(box);
            m_prompts.expect_box(kind, kind == PromptKind::Question ? c.answer : QMessageBox::Ok);
        }
    }

    // Stands in for reading the file in the early check. When it throws, neither config_base nor
    // config_force reaches the check, whatever the row holds.
    UpdatesConfig load_config(const QString& path) {
        m_loaded_paths.append(path);
        if (m_case.config_fails) {
            throw std::runtime_error("config.ini cannot be read");
        }
        return UpdatesConfig{m_case.config_base, m_case.config_force};
    }
    // The window check takes a configuration that is already loaded, so config_fails has no effect
    // on this path.
    UpdatesConfig config() const { return UpdatesConfig{m_case.config_base, m_case.config_force}; }
    const UpdateCheckContext& context() const { return m_context; }

    // Compares the boxes, their parent and title, the client's use and the quit calls.
    void verify(QWidget* parent, bool started) {
        // A failed QCOMPARE or QVERIFY returns from this helper only, not from the test slot. The
        // slots call it as their last step, so nothing runs on after a failure.
        QStringList shown;
        for (const auto& prompt : m_prompts.recorded()) {
            shown.append(box_text(prompt.kind, prompt.text));
            QCOMPARE(prompt.title, QStringLiteral("Обновление"));
        }
        QCOMPARE(shown, m_case.boxes);
        // last_request is read only when a box was expected. The parent is nullptr for the early
        // check and the window for the window check.
        if (!m_case.boxes.isEmpty()) {
            QCOMPARE(m_prompts.last_request().parent, parent);
        }
        QCOMPARE(started, m_case.started);
        QCOMPARE(m_quits, m_case.started ? 1 : 0);
        if (m_case.created_for.isEmpty()) {
            QVERIFY(m_script.created_with.isEmpty());
        } else {
            QCOMPARE(m_script.created_with.size(), 1);
            // Both sides are compared as metadata addresses: the expected base goes through
            // repository_layout, so a row needs to state only the base.
            QCOMPARE(m_script.created_with.first().metadata_base_url,
                     repository_layout(m_case.created_for).metadata_url);
        }
        // An installation is tried when the update started and also when it was meant to fail.
        // With install_error "disk full", started is false but one install is still expected; for
        // "check fails" it is none.
        const bool asked_to_install = m_case.started || !m_case.install_error.isEmpty();
        QCOMPARE(m_script.installs, asked_to_install ? 1 : 0);
        // The description handed to the installation must say available, even where the client
        // said otherwise. In "not available but newer latest" the flag goes in as false and has to
        // arrive here as true.
        if (asked_to_install) {
            QVERIFY(m_script.installed && m_script.installed->available.value_or(false));
        }
        for (const QString& url : m_fetched) {
            QVERIFY2(url.startsWith(QStringLiteral("http://127.0.0.1:9/")), qPrintable(url));
        }
    }

private:
    // A copy, so the lambdas and verify do not depend on the caller's object.
    CheckCase m_case;
    FakeUpdateScript m_script;
    UpdateCheckContext m_context;
    ScriptedPrompts m_prompts;
    TempFolder m_home;
    TempFolder m_program;
    QStringList m_fetched;
    QStringList m_loaded_paths;
    int m_quits = 0;
};

// Lists the running version beside a newer one, so the check has to pick the highest, 0.17.0,
// rather than the first name.
const QByteArray TARGETS_WITH_17 =
    R"({"signed": {"targets": {"taldor-0.16.2.tar.gz": {}, "taldor-0.17.0.tar.gz": {}}}})";

} // namespace

// Lets a QTest column hold a CheckCase. The macro specialises a Qt template, so it has to stand
// outside the anonymous namespace.
Q_DECLARE_METATYPE(CheckCase)

class UpdateChecksTest : public QObject {
    Q_OBJECT

private slots:
    void earlyCheck_data();
    void earlyCheck();
    void windowCheck_data();
    void windowCheck();
};

// Rows name only the fields that differ from the defaults of CheckCase. Designated initializers
// must follow the order of the declarations, so a new field has to be placed with that in mind.
void UpdateChecksTest::earlyCheck_data() {
    QTest::addColumn<CheckCase>("check");
    QTest::newRow("component missing") << CheckCase{
        .component = Component::Unavailable,
        .boxes = {QStringLiteral("W:Компонент обновления недоступен: no client library") + SKIPPED},
        .created_for = {}};
    // Environment, configuration and built-in address are all empty, so no client is created. The
    // early check stays silent here, while the window check tells a user who asked.
    QTest::newRow("no address anywhere: nothing said")
        << CheckCase{.config_base = QString(), .builtin = QString(), .boxes = {}, .created_for = {}};
    QTest::newRow("client creation fails") << CheckCase{
        .component = Component::CreationFails,
        .boxes = {QStringLiteral("W:Не удалось инициализировать компонент обновления: root.json is bad") +
                  SKIPPED}};
    QTest::newRow("check fails") << CheckCase{
        .check_error = QStringLiteral("offline"),
        .boxes = {QStringLiteral("W:Не удалось проверить обновления: offline") + SKIPPED}};
    QTest::newRow("up to date: nothing said")
        << CheckCase{.flag = false, .latest = QStringLiteral("0.16.2"), .boxes = {}};
    // Although 0.17.0rc1 looks newer than 0.16.2, a version with a suffix does not count as an
    // update when the flag is false.
    QTest::newRow("release candidate is not offered")
        << CheckCase{.flag = false, .latest = QStringLiteral("0.17.0rc1"), .boxes = {}};
    QTest::newRow("answered No") << CheckCase{
        .flag = true, .latest = QStringLiteral("0.17.0"), .answer = QMessageBox::No, .boxes = {ASK_17}};
    QTest::newRow("answered Yes: installed and quit") << CheckCase{
        .flag = true, .latest = QStringLiteral("0.17.0"), .boxes = {ASK_17, STARTED}, .started = true};
    // The version comparison overrides the flag: 0.17.0 is above 0.16.2, so the update is offered
    // and installed.
    QTest::newRow("not available but newer latest") << CheckCase{
        .flag = false, .latest = QStringLiteral("0.17.0"), .boxes = {ASK_17, STARTED}, .started = true};
    QTest::newRow("no version known")
        << CheckCase{.flag = true,
                     .boxes = {QStringLiteral("Q:Доступно обновление. Обновить сейчас?"), STARTED},
                     .started = true};
    QTest::newRow("nothing described: the repository's targets decide") << CheckCase{
        .described = false, .targets_json = TARGETS_WITH_17, .boxes = {ASK_17, STARTED}, .started = true};
    // targets_json is empty, so the GET throws. The check treats that as no update and shows no
    // box, though the client was created.
    QTest::newRow("nothing described, targets unreachable") << CheckCase{.described = false, .boxes = {}};
    QTest::newRow("TUFUP_FORCE_UPDATE=Yes asks nothing") << CheckCase{.env_force = QStringLiteral("Yes"),
                                                                      .flag = true,
                                                                      .latest = QStringLiteral("0.17.0"),
                                                                      .boxes = {STARTED},
                                                                      .started = true};
    // Not every non-empty value forces: "2" leaves the question in place, and the answer No ends
    // the check without an installation.
    QTest::newRow("TUFUP_FORCE_UPDATE=2 asks") << CheckCase{.env_force = QStringLiteral("2"),
                                                            .flag = true,
                                                            .latest = QStringLiteral("0.17.0"),
                                                            .answer = QMessageBox::No,
                                                            .boxes = {ASK_17}};
    // Blanks around the value and its case do not matter, so " TRUE " forces just as "Yes" does
    // above.
    QTest::newRow("[updates] force=true asks nothing") << CheckCase{.config_force = QStringLiteral(" TRUE "),
                                                                    .flag = true,
                                                                    .latest = QStringLiteral("0.17.0"),
                                                                    .boxes = {STARTED},
                                                                    .started = true};
    // config_force is "1" but load_config throws before handing it over. The question is therefore
    // still asked, and the client is created for the built-in address.
    QTest::newRow("unreadable config: built-in address, not forced")
        << CheckCase{.config_force = QStringLiteral("1"),
                     .config_fails = true,
                     .flag = true,
                     .latest = QStringLiteral("0.17.0"),
                     .answer = QMessageBox::No,
                     .boxes = {ASK_17},
                     .created_for = BUILTIN_URL};
    QTest::newRow("TUFUP_BASE_URL first")
        << CheckCase{.env_base = QStringLiteral("http://127.0.0.1:9/env"),
                     .flag = false,
                     .latest = QStringLiteral("0.16.2"),
                     .boxes = {},
                     .created_for = QStringLiteral("http://127.0.0.1:9/env")};
    // Two blanks count as unset, so the client is created for the configured address, the default
    // of created_for.
    QTest::newRow("blank TUFUP_BASE_URL ignored") << CheckCase{
        .env_base = QStringLiteral("  "), .flag = false, .latest = QStringLiteral("0.16.2"), .boxes = {}};
    // The error is shown as a critical box with the bare message. The check reports not started
    // and quit is not called, so the program can go on.
    QTest::newRow("installation fails") << CheckCase{.flag = true,
                                                     .latest = QStringLiteral("0.17.0"),
                                                     .install_error = QStringLiteral("disk full"),
                                                     .boxes = {ASK_17, QStringLiteral("C:disk full")}};
}

void UpdateChecksTest::earlyCheck() {
    QFETCH(CheckCase, check);
    CheckRun run(check);
    const QString config_path = QStringLiteral("/nowhere/config.ini");
    const bool started = early_update_check(
        config_path, [&run](const QString& path) { return run.load_config(path); }, run.context());
    run.verify(nullptr, started);
}

// Builds ten cases twice, once per mode, which gives 20 rows. What differs between the modes is
// only which boxes are expected.
void UpdateChecksTest::windowCheck_data() {
    QTest::addColumn<bool>("silent");
    QTest::addColumn<CheckCase>("check");
    const QString missing_line =
        QStringLiteral("\nУбедитесь, что компонент обновления установлен вместе с программой.");
    const QString no_address =
        QStringLiteral("I:BASE_URL не настроен. Задайте переменную окружения TUFUP_BASE_URL "
                       "или добавьте [updates] base_url в config.ini.");
    for (const bool silent : {false, true}) {
        // Wraps boxes that are shown only when the user asked for the check. Rows that give boxes
        // without it expect them in silent mode too.
        const auto said = [silent](const QStringList& boxes) { return silent ? QStringList() : boxes; };
        const char* mode = silent ? "silent: " : "asked: ";
        // The mode goes in front of the name because both passes add the same ten names, and a
        // failure has to tell them apart.
        const auto row = [mode](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(QLatin1String(mode) + QLatin1String(name)));
        };
        row("component missing")
            << silent
            << CheckCase{.component = Component::Unavailable,
                         .boxes =
                             said({QStringLiteral("W:Компонент обновления недоступен: no client library") +
                                   missing_line}),
                         .created_for = {}};
        row("no address") << silent
                          << CheckCase{.config_base = QString(),
                                       .builtin = QString(),
                                       .boxes = said({no_address}),
                                       .created_for = {}};
        // Here a failed creation is a critical box with the bare text, where the early check shows
        // a warning with an introduction and the skip notice.
        row("client creation fails") << silent
                                     << CheckCase{.component = Component::CreationFails,
                                                  .boxes = said({QStringLiteral("C:root.json is bad")})};
        row("check fails") << silent
                           << CheckCase{.check_error = QStringLiteral("offline"),
                                        .boxes = said({QStringLiteral("W:offline")})};
        row("up to date") << silent
                          << CheckCase{.flag = false,
                                       .latest = QStringLiteral("0.16.2"),
                                       .boxes = said({QStringLiteral("I:Установлена последняя версия.")})};
        // Silent mode suppresses notices, not the offer: the question appears in both modes.
        row("offered update still asks") << silent
                                         << CheckCase{.flag = true,
                                                      .latest = QStringLiteral("0.17.0"),
                                                      .answer = QMessageBox::No,
                                                      .boxes = {ASK_17}};
        row("installed and quit") << silent
                                  << CheckCase{.flag = true,
                                               .latest = QStringLiteral("0.17.0"),
                                               .boxes = {ASK_17, STARTED},
                                               .started = true};
        row("targets decide") << silent
                              << CheckCase{.described = false,
                                           .targets_json = TARGETS_WITH_17,
                                           .boxes = {ASK_17, STARTED},
                                           .started = true};
        row("forced by the configuration") << silent
                                           << CheckCase{.config_force = QStringLiteral("yes"),
                                                        .flag = true,
                                                        .latest = QStringLiteral("0.17.0"),
                                                        .boxes = {STARTED},
                                                        .started = true};
        // Forcing by the environment removes the question, so the failure is the single box left.
        // It is expected without said(), in silent mode as well.
        row("installation failure is always reported")
            << silent
            << CheckCase{.env_force = QStringLiteral("1"),
                         .flag = true,
                         .latest = QStringLiteral("0.17.0"),
                         .install_error = QStringLiteral("disk full"),
                         .boxes = {QStringLiteral("C:disk full")}};
    }
}

// The result of window_update_check is not read, so verify receives the expected value and the
// quit count shows whether the update started.
void UpdateChecksTest::windowCheck() {
    QFETCH(bool, silent);
    QFETCH(CheckCase, check);
    CheckRun run(check);
    QWidget window;
    window_update_check(&window, silent, run.config(), run.context());
    run.verify(&window, check.started);
}

// The moc include below is needed because the Q_OBJECT class is declared in this source file and
// not in a header.
TALDOR_REGISTER_TEST(UpdateChecksTest);
#include "update_checks_test.moc"
