/*
 * Tests the scripted responder at two levels. ScriptedPromptsTest checks the queue and its texts
 * directly, within its own process. A test that is meant to fail cannot be examined that way
 * without failing the run, so for those cases it starts this executable again with one function of
 * UnansweredPromptsProbe and judges the exit code and the printed report. The texts in the data
 * rows must therefore match what the probe's functions do and what the responder prints.
 */
#include "support/scripted_prompts.h"
#include "support/test_registry.h"
#include "support/this_executable.h"

#include <QTest>

using namespace taldor;
using taldor::testing::ScriptedPrompts;

namespace {

// Sets no more than a kind and a title, which is enough because respond() matches prompts by kind
// alone.
PromptRequest request_of(PromptKind kind) {
    PromptRequest request;
    request.kind = kind;
    request.title = QStringLiteral("title");
    return request;
}

} // namespace

// Runs only inside the process ScriptedPromptsTest starts: each function ends the way a test
// with prompts that never came ends.
class UnansweredPromptsProbe : public QObject {
    Q_OBJECT

private slots:
    // The counterpart to the failing functions: the only expectation is used up, so the destructor
    // finds an empty queue and reports nothing.
    void answersEverything() {
        ScriptedPrompts prompts;
        prompts.expect_question(QMessageBox::Yes);
        QCOMPARE(prompts::question(nullptr, QStringLiteral("t"), QStringLiteral("q")), QMessageBox::Yes);
    }
    void leavesPromptsForTheDestructor() {
        ScriptedPrompts prompts; // the line the failure points at
        prompts.expect_question(QMessageBox::Yes)
            .expect_warning()
            .expect_file(PromptKind::OpenFile, QStringLiteral("/in.csv"));
        // Takes the first of the three expectations; the warning and the open file prompt stay
        // queued for the destructor to report, in that order.
        QCOMPARE(prompts::question(nullptr, QStringLiteral("t"), QStringLiteral("q")), QMessageBox::Yes);
    }
    void failsAtTheCheckPoint() {
        ScriptedPrompts prompts;
        prompts.expect_text(QStringLiteral("abc"));
        // The macro returns from the function here, so the QFAIL below must not be reached. The
        // destructor then finds the same expectation still queued but stays quiet, because the
        // test has already failed.
        TALDOR_VERIFY_ALL_ANSWERED(prompts);
        QFAIL("after the check point");
    }
    void reportsOnlyTheFirstFailure() {
        ScriptedPrompts prompts;
        prompts.expect_critical();
        // Returns with the critical box still queued, to show that the destructor adds no second
        // failure to this one.
        QVERIFY2(false, "the first failure");
    }
};

// The tests proper, which run in the ordinary way; the last one is driven by data rows, one for
// each function of the probe.
class ScriptedPromptsTest : public QObject {
    Q_OBJECT

private slots:
    void unansweredNamesEachExpectationInOrder();
    void answeredExpectationsLeaveTheList();
    void checkPointPassesWhenEverythingWasAnswered();
    void promptsThatNeverCameFailTheTest_data();
    void promptsThatNeverCameFailTheTest();
};

void ScriptedPromptsTest::unansweredNamesEachExpectationInOrder() {
    ScriptedPrompts prompts;
    // Covers both ways to cancel: the empty directory path and the missing integer each read
    // "cancel", while the 2.5 and the texts appear as values.
    prompts.expect_information()
        .expect_question(QMessageBox::No)
        .expect_custom_box(2)
        .expect_file(PromptKind::SaveFile, QStringLiteral("/out.json"))
        .expect_file(PromptKind::Directory, QString())
        .expect_number(PromptKind::InputDouble, 2.5)
        .expect_number(PromptKind::InputInt, std::nullopt)
        .expect_text(QStringLiteral("Иванов"))
        .expect_dialog([](QDialog&) { return 1; });
    const QStringList expected{
        QStringLiteral("information (answer Ok)"),      QStringLiteral("question (answer No)"),
        QStringLiteral("custom box (answer button 2)"), QStringLiteral("save file (answer \"/out.json\")"),
        QStringLiteral("directory (answer cancel)"),    QStringLiteral("input double (answer 2.5)"),
        QStringLiteral("input int (answer cancel)"),    QStringLiteral("input text (answer \"Иванов\")"),
        QStringLiteral("dialog (answer script)"),
    };
    QCOMPARE(prompts.unanswered(), expected);
    for (PromptKind kind : {PromptKind::Information, PromptKind::Question, PromptKind::CustomBox,
                            PromptKind::SaveFile, PromptKind::Directory, PromptKind::InputDouble,
                            PromptKind::InputInt, PromptKind::InputText, PromptKind::Dialog}) {
        // Calls the responder directly, without showing any box. The kinds must come in the order
        // of the chain above, since the first one out of order would fail the test.
        prompts.respond(request_of(kind));
    }
    QVERIFY(prompts.unanswered().isEmpty());
}

void ScriptedPromptsTest::answeredExpectationsLeaveTheList() {
    ScriptedPrompts prompts;
    prompts.expect_warning().expect_critical();
    QCOMPARE(prompts::warning(nullptr, QStringLiteral("t"), QStringLiteral("w")), QMessageBox::Ok);
    // Only the warning has been taken, so the critical box is still listed, with Ok as the default
    // button of expect_critical().
    QCOMPARE(prompts.unanswered(), QStringList{QStringLiteral("critical (answer Ok)")});
    QCOMPARE(prompts::critical(nullptr, QStringLiteral("t"), QStringLiteral("c")), QMessageBox::Ok);
    QCOMPARE(prompts.unanswered(), QStringList());
}

void ScriptedPromptsTest::checkPointPassesWhenEverythingWasAnswered() {
    ScriptedPrompts prompts;
    // With nothing expected yet, the check point passes at once.
    QVERIFY(prompts.verify_all_answered(__FILE__, __LINE__));
    prompts.expect_custom_box(0);
    // Index 0 is the first button, "a", and counts as a real choice; only a negative index means
    // that the box was closed.
    QCOMPARE(prompts::custom_box(nullptr, QMessageBox::Question, QStringLiteral("t"), QStringLiteral("c"),
                                 {QStringLiteral("a"), QStringLiteral("b")}),
             0);
    QVERIFY(prompts.verify_all_answered(__FILE__, __LINE__));
}

void ScriptedPromptsTest::promptsThatNeverCameFailTheTest_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("absent"); // text the run must not print
    QTest::newRow("all answered") << QStringLiteral("answersEverything") << true << QString()
                                  << QStringLiteral("never came");
    // Three prompts were expected and one was answered, so the message must count 2 and must not
    // list the question.
    QTest::newRow("left at the end") << QStringLiteral("leavesPromptsForTheDestructor") << false
                                     << QStringLiteral(
                                            "2 expected prompt(s) never came: warning (answer Ok); "
                                            "open file (answer \"/in.csv\")")
                                     << QStringLiteral("question (answer");
    // The absent text belongs to the QFAIL after the macro; finding it would mean that the check
    // point did not leave the function.
    QTest::newRow("check point") << QStringLiteral("failsAtTheCheckPoint") << false
                                 << QStringLiteral(
                                        "1 expected prompt(s) never came: input text (answer \"abc\")")
                                 << QStringLiteral("after the check point");
    // The critical box never came either, but the report must hold the first failure alone.
    QTest::newRow("failed before") << QStringLiteral("reportsOnlyTheFirstFailure") << false
                                   << QStringLiteral("the first failure") << QStringLiteral("never came");
}

void ScriptedPromptsTest::promptsThatNeverCameFailTheTest() {
    QFETCH(QString, function);
    QFETCH(bool, passes);
    QFETCH(QString, message);
    QFETCH(QString, absent);
    // A separate process keeps the probe's intended failures out of this run's own result.
    const testing::ExecutableRun run =
        testing::run_this_executable({QStringLiteral("UnansweredPromptsProbe"), function});
    QVERIFY(run.finished);
    const QString out = QString::fromUtf8(run.out);
    // Qt Test's exit code is the number of failed tests, and a single function runs, so a failure
    // gives exactly 1.
    QCOMPARE(run.exit_code, passes ? 0 : 1);
    const QString verdict = (passes ? QStringLiteral("PASS   : ") : QStringLiteral("FAIL!  : ")) +
                            QStringLiteral("UnansweredPromptsProbe::") + function + QStringLiteral("()");
    // The verdict line names the function, as in "FAIL!  :
    // UnansweredPromptsProbe::failsAtTheCheckPoint()", which proves that the intended one ran.
    QVERIFY2(out.contains(verdict), qPrintable(out));
    QVERIFY2(out.contains(message), qPrintable(out));
    // Counts the reports as well: a destructor that repeated an earlier failure would raise this
    // to 2.
    QCOMPARE(out.count(QStringLiteral("FAIL!")), passes ? 0 : 1);
    QVERIFY2(!out.contains(absent), qPrintable(out));
    if (!passes) {
        // The reported location must be in this file, not in the responder's source. For the
        // prompts left at the end, this shows that the default argument captured the caller's
        // position.
        QVERIFY2(out.contains(QStringLiteral("scripted_prompts_test.cpp(")), qPrintable(out));
    }
}

TALDOR_REGISTER_TEST(ScriptedPromptsTest);
// Three of the probe's four functions fail on purpose, so it must stay out of an ordinary run.
TALDOR_REGISTER_TEST_RUN_BY_NAME_ONLY(UnansweredPromptsProbe);
#include "scripted_prompts_test.moc"
