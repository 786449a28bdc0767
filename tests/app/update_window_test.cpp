/*
 * Drives the main window's update check with a scripted client, so that the outcome depends on the
 * script and not on a network. A window opened without a client shows how the silent and the menu
 * check differ; a window with the fake client shows where they agree. The fake writes its calls
 * back into the script, which the test reads after the check has returned. ScriptedPrompts answers
 * the boxes and records them.
 */
#include "../update/fake_update_client.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"
#include "window_fixture.h"

#include <QTest>
#include <QTimer>

using namespace taldor;
using namespace taldor::testing;

// The main window's update checks: the silent one scheduled after construction, the menu
// command, and the window passing its configuration and client to the check.
class UpdateWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void silentCheckIsScheduledOnce();
    void withoutAClientOnlyTheCommandSaysSo();
    void offeredUpdateIsAskedAboutEvenWhenSilent_data();
    void offeredUpdateIsAskedAboutEvenWhenSilent();

private:
    WindowFixture m_fixture;
};

// When initTestCase fails, Qt Test skips the test functions, so a service that did not start is
// reported once, with its own error.
void UpdateWindowTest::initTestCase() {
    QVERIFY2(m_fixture.service_running(), qPrintable(m_fixture.service_error()));
}

// Inspects the timer instead of waiting 2500 ms for it; being single-shot is what keeps the check
// from repeating.
void UpdateWindowTest::silentCheckIsScheduledOnce() {
    m_fixture.new_folder();
    const std::unique_ptr<MainWindow> window = m_fixture.open_window();
    const QTimer* timer = window->test_view().update_check_timer;
    QVERIFY(timer != nullptr);
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 2500);
}

// Both checks use one window, and no box is scripted until the silent one has passed, so the
// single record at the end belongs to the menu command.
void UpdateWindowTest::withoutAClientOnlyTheCommandSaysSo() {
    m_fixture.new_folder();
    const std::unique_ptr<MainWindow> window = m_fixture.open_window();
    ScriptedPrompts prompts;
    window->check_for_updates(true); // silent: not a word
    QVERIFY(prompts.recorded().isEmpty());
    prompts.expect_warning();
    window->test_view().commands.check_updates->trigger();
    QCOMPARE(prompts.recorded().size(), 1);
    QCOMPARE(prompts.recorded().first().title, QStringLiteral("Обновление"));
    QVERIFY(prompts.recorded().first().text.startsWith(QStringLiteral("Компонент обновления недоступен: ")));
    QCOMPARE(prompts.last_request().parent, window.get());
}

void UpdateWindowTest::offeredUpdateIsAskedAboutEvenWhenSilent_data() {
    QTest::addColumn<bool>("silent");
    QTest::newRow("silent") << true;
    QTest::newRow("from the menu") << false;
}

void UpdateWindowTest::offeredUpdateIsAskedAboutEvenWhenSilent() {
    QFETCH(bool, silent);
    m_fixture.new_folder();
    // The address has no slash at its end: "/repo" must reach the client as "/repo/metadata/",
    // which is compared below.
    m_fixture.folder().write(QStringLiteral("config.ini"),
                             m_fixture.config_text() +
                                 "\n[updates]\nbase_url = http://127.0.0.1:9/repo\nforce = 0\n");
    // The client's local folders go to a home folder of the test's own.
    TempFolder home;
    const HomeFolder home_switch(home.path());
    // Declared before the window because the fake client works on this object: the counts and
    // creation options are read from it later.
    FakeUpdateScript script;
    script.description = update::UpdateDescription{true, QStringLiteral("0.17.0")};
    const std::unique_ptr<MainWindow> window = m_fixture.open_window(fake_update_component(script));
    ScriptedPrompts prompts;
    // Declining must leave installs at 0 while checks is 1.
    prompts.expect_question(QMessageBox::No);
    window->check_for_updates(silent);
    QCOMPARE(prompts.recorded().size(), 1);
    QCOMPARE(prompts.recorded().first().text,
             QStringLiteral("Доступна новая версия 0.17.0. Обновить сейчас?"));
    QCOMPARE(script.checks, 1);
    QCOMPARE(script.installs, 0);
    QCOMPARE(script.created_with.size(), 1);
    QCOMPARE(script.created_with.first().metadata_base_url,
             QStringLiteral("http://127.0.0.1:9/repo/metadata/"));
    QVERIFY(script.created_with.first().metadata_dir.startsWith(home.path()));
}

TALDOR_REGISTER_TEST(UpdateWindowTest);
#include "update_window_test.moc"
