/*
 * Checks the command line choice of test classes by starting this same executable again and
 * looking at its exit code, output and result file. Two classes are registered at the end: the one
 * with the checks, and a probe that runs only in a child process. A child must be given a listing
 * option or a class name, because without one it would run these checks again and start children
 * of its own.
 */
#include "support/temp_folder.h"
#include "support/test_registry.h"
#include "support/this_executable.h"

#include <QTest>

using taldor::testing::ExecutableRun;
using taldor::testing::run_this_executable;
using taldor::testing::TempFolder;

// Runs only when named, in the process TestSelectionTest starts.
class SelectionProbe : public QObject {
    Q_OBJECT

private slots:
    // Two functions that pass, so a run limited to one of them can be told from a run of both.
    void first() { QVERIFY(true); }
    void second() { QVERIFY(true); }
};

// How a room's test executable picks its classes from the command line (test_registry.h).
class TestSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void listsTheClassesCTestRuns_data();
    void listsTheClassesCTestRuns();
    void unknownClassFailsAndNamesTheKnownOnes();
    void namedClassRunsWithTheRemainingArguments();
};

void TestSelectionTest::listsTheClassesCTestRuns_data() {
    QTest::addColumn<QString>("option");
    QTest::newRow("-classes") << QStringLiteral("-classes");
    QTest::newRow("--list-classes") << QStringLiteral("--list-classes");
}

void TestSelectionTest::listsTheClassesCTestRuns() {
    QFETCH(QString, option);
    const ExecutableRun run = run_this_executable({option});
    QVERIFY(run.finished);
    QCOMPARE(run.exit_code, 0);
    QStringList names = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Registration order across source files is not fixed, so the names are sorted before
    // comparing.
    names.sort();
    // The probe that runs only by name is not among them.
    QCOMPARE(names, QStringList{QStringLiteral("TestSelectionTest")});
}

void TestSelectionTest::unknownClassFailsAndNamesTheKnownOnes() {
    // The name is looked up before any function name, so the second argument has no part in the
    // outcome.
    const ExecutableRun run =
        run_this_executable({QStringLiteral("NoSuchTest"), QStringLiteral("someFunction")});
    QVERIFY(run.finished);
    QCOMPARE(run.exit_code, 1);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(QStringLiteral("Unknown test class \"NoSuchTest\"")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("the classes of this executable are: TestSelectionTest")),
             qPrintable(err));
    QVERIFY2(run.out.isEmpty(), run.out.constData()); // no class ran
}

void TestSelectionTest::namedClassRunsWithTheRemainingArguments() {
    // One function of one class, its results in a file of their own.
    TempFolder folder;
    const QString xml = folder.file(QStringLiteral("probe.xml"));
    // QtTest's -o takes the file and the format joined by a comma. The class name is removed
    // before QtTest sees the arguments, leaving "second" as the function to run.
    const ExecutableRun run = run_this_executable({QStringLiteral("SelectionProbe"), QStringLiteral("second"),
                                                   QStringLiteral("-o"), xml + QStringLiteral(",xml")});
    QVERIFY(run.finished);
    QCOMPARE(run.exit_code, 0);
    // A missing file reads as empty, so the next check fails if the child wrote no results.
    const QString text = QString::fromUtf8(folder.read(QStringLiteral("probe.xml")));
    QVERIFY2(text.contains(QStringLiteral("<TestCase name=\"SelectionProbe\"")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("<TestFunction name=\"second\"")), qPrintable(text));
    // These two absences show that neither the probe's other function nor the other class ran.
    QVERIFY2(!text.contains(QStringLiteral("<TestFunction name=\"first\"")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("TestSelectionTest")), qPrintable(text));
    QVERIFY2(run.out.isEmpty(), run.out.constData()); // the results went to the file
}

// The macros turn the class names into the strings that the checks above expect in the child's
// output.
TALDOR_REGISTER_TEST(TestSelectionTest);
TALDOR_REGISTER_TEST_RUN_BY_NAME_ONLY(SelectionProbe);
#include "test_selection_test.moc"
