/*
 * Checks the shared helpers for numbers, logging and message boxes. The number tests are tables: a
 * slot ending in _data fills the rows, and the slot of the same name runs once for each of them.
 * The logging tests point the process-wide logger at a file in a temporary folder, write through
 * the different entry points, and read the file back while the logger is still open, so a line has
 * to be in the file when the call returns. cleanup shuts the logger down after each test, so the
 * next one starts without it.
 */
#include "common/logging.h"
#include "common/numbers.h"
#include "common/ui_prompts.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace taldor;
using taldor::testing::ScriptedPrompts;
using taldor::testing::TempFolder;

namespace {

// Splitting "a\n" gives "a" and an empty piece, and the empty piece is dropped so that the size
// equals the number of lines. An empty file likewise gives an empty list instead of one blank
// line.
QStringList log_lines(const TempFolder& folder) {
    QString text = QString::fromUtf8(folder.read(QStringLiteral("log.txt")));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// Cuts after the first "] ", which closes the level, so a message may contain the same characters
// itself. A line without it gives an empty string.
QString message_of(const QString& line) {
    const qsizetype start = line.indexOf(QStringLiteral("] "));
    return start < 0 ? QString() : line.mid(start + 2);
}

} // namespace

class CommonTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after the number tests as well, which never set logging up, so shutting down must also
    // work with no log open.
    void cleanup() { shutdown_logging(); }

    void roundsTiesToEvenOnTheBinaryValue_data();
    void roundsTiesToEvenOnTheBinaryValue();
    void shortestTextReadsBack_data();
    void shortestTextReadsBack();
    void trimmedFixedText_data();
    void trimmedFixedText();
    void parsesDecimals_data();
    void parsesDecimals();

    void logLineHasTheExactFormat();
    void debugLinesAreDropped();
    void settingUpTwiceForOnePathWritesOnce();
    void runsAppendInOrder();
    void linesFromThreadsStayWhole();
    void qtWarningsAreLoggedAsWarnings();
    void consolePrintLogsNonEmptyText();
    void boxesAreLoggedThroughTheSeam_data();
    void boxesAreLoggedThroughTheSeam();
    void questionsAndCustomBoxesAreNotLogged();
    void uncaughtExceptionCarriesTypeAndMessage();
    void cancelledInputsGiveNoValue();
    void unwritableLogDoesNotCrash();
};

// The rule is to round the value the double really holds, and to go to the even digit only on an
// exact tie. 2.675 is stored slightly below the tie and gives 2.67, while 0.125 is stored exactly
// and goes to 0.12. Multiplying by 100 first would turn 2.675 into exactly 267.5 and end at 2.68.
void CommonTest::roundsTiesToEvenOnTheBinaryValue_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");
    QTest::newRow("2.675 lies below the tie") << 2.675 << 2 << 2.67;
    QTest::newRow("0.125 exact tie to even") << 0.125 << 2 << 0.12;
    QTest::newRow("12.345 lies above the tie") << 12.345 << 2 << 12.35;
    QTest::newRow("0.5 to 0") << 0.5 << 0 << 0.0;
    QTest::newRow("1.5 to 2") << 1.5 << 0 << 2.0;
    QTest::newRow("2.5 to 2") << 2.5 << 0 << 2.0;
    QTest::newRow("3.5 to 4") << 3.5 << 0 << 4.0;
    QTest::newRow("negative tie") << -2.5 << 0 << -2.0;
    // A negative count acts as 0, so 7.6 gives 8; rounding to thousands would give 0.
    QTest::newRow("negative decimals as 0") << 7.6 << -3 << 8.0;
    QTest::newRow("four decimals") << 1.23456 << 4 << 1.2346;
    QTest::newRow("large value unchanged") << 123456789.0 << 2 << 123456789.0;
}

void CommonTest::roundsTiesToEvenOnTheBinaryValue() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a tiny relative difference, about one part in 10^12, which is far
    // finer than the steps tested here.
    QCOMPARE(round_to_decimals(value, decimals), expected);
}

// The text has as few digits as still read back to the same double; a third of 100 needs all 17.
// The rows mark where the form changes: 0.0001 and 1e15 are still written out, 1e-05 and 1e16 take
// an exponent of at least two digits. Whole numbers in the written-out form keep ".0".
void CommonTest::shortestTextReadsBack_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole keeps .0") << 5.0 << QStringLiteral("5.0");
    QTest::newRow("hundred") << 100.0 << QStringLiteral("100.0");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("-0.0");
    QTest::newRow("half") << 12.5 << QStringLiteral("12.5");
    QTest::newRow("third") << 100.0 / 3.0 << QStringLiteral("33.333333333333336");
    QTest::newRow("1e-05") << 1e-05 << QStringLiteral("1e-05");
    QTest::newRow("0.0001 stays fixed") << 0.0001 << QStringLiteral("0.0001");
    QTest::newRow("1.5e-07") << 1.5e-07 << QStringLiteral("1.5e-07");
    QTest::newRow("1e15 fixed") << 1e15 << QStringLiteral("1000000000000000.0");
    QTest::newRow("1e16 exponent") << 1e16 << QStringLiteral("1e+16");
    QTest::newRow("0.1") << 0.1 << QStringLiteral("0.1");
    QTest::newRow("negative") << -3.25 << QStringLiteral("-3.25");
    QTest::newRow("1e100") << 1e100 << QStringLiteral("1e+100");
}

void CommonTest::shortestTextReadsBack() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(shortest_qtext(value), expected);
    // Reading the text back ties the two functions together: parse_decimal has to accept each form
    // that shortest_qtext writes, exponents included.
    QCOMPARE(parse_decimal(QStringView(expected)).value(), value);
}

// The number is written with the given decimals, then trailing zeros go, and the point too if
// nothing follows it: 2.50 becomes 2.5 and 3.00 becomes 3. The sign of a negative zero stays. A
// large whole number must not turn into an exponent.
void CommonTest::trimmedFixedText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2.5 at 2") << 2.5 << 2 << QStringLiteral("2.5");
    QTest::newRow("3 at 2") << 3.0 << 2 << QStringLiteral("3");
    QTest::newRow("0 at 2") << 0.0 << 2 << QStringLiteral("0");
    QTest::newRow("-0 at 2") << -0.0 << 2 << QStringLiteral("-0");
    QTest::newRow("third at 2") << 100.0 / 3.0 << 2 << QStringLiteral("33.33");
    QTest::newRow("12.5 at 0 ties to even") << 12.5 << 0 << QStringLiteral("12");
    QTest::newRow("large whole") << 1234567.0 << 0 << QStringLiteral("1234567");
}

void CommonTest::trimmedFixedText() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(trimmed_fixed_text(value, decimals), expected);
}

// The whole text has to be a number. Blanks around it are accepted, but a comma, a blank inside or
// a unit makes it invalid instead of ending the number early. Too large a value is refused, while
// one too small for a double reads as 0. For invalid rows the expected number is a filler.
void CommonTest::parsesDecimals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain") << QStringLiteral("12.5") << true << 12.5;
    QTest::newRow("blanks around") << QStringLiteral("  7 ") << true << 7.0;
    QTest::newRow("sign and exponent") << QStringLiteral("-1.5e2") << true << -150.0;
    QTest::newRow("plus sign") << QStringLiteral("+3") << true << 3.0;
    QTest::newRow("leading point") << QStringLiteral(".5") << true << 0.5;
    QTest::newRow("trailing point") << QStringLiteral("5.") << true << 5.0;
    QTest::newRow("comma") << QStringLiteral("1,5") << false << 0.0;
    QTest::newRow("grouping blank") << QStringLiteral("1 000") << false << 0.0;
    QTest::newRow("currency") << QStringLiteral("12р") << false << 0.0;
    QTest::newRow("letters") << QStringLiteral("abc") << false << 0.0;
    QTest::newRow("empty") << QString() << false << 0.0;
    QTest::newRow("inf") << QStringLiteral("inf") << false << 0.0;
    QTest::newRow("nan") << QStringLiteral("nan") << false << 0.0;
    QTest::newRow("overflow") << QStringLiteral("1e999") << false << 0.0;
    QTest::newRow("underflow reads as zero") << QStringLiteral("1e-999") << true << 0.0;
    QTest::newRow("two points") << QStringLiteral("1.2.3") << false << 0.0;
    QTest::newRow("bare exponent") << QStringLiteral("1e") << false << 0.0;
}

void CommonTest::parsesDecimals() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, expected);
    const std::optional<double> parsed = parse_decimal(QStringView(text));
    QCOMPARE(parsed.has_value(), valid);
    // Reading an empty optional is undefined, so the number is compared only where one must exist.
    if (valid) {
        QCOMPARE(*parsed, expected);
    }
}

void CommonTest::logLineHasTheExactFormat() {
    TempFolder folder;
    Logger& logger = setup_logging(folder.file(QStringLiteral("log.txt")));
    QCOMPARE(logger.name(), QStringLiteral("taldor_gui"));
    QCOMPARE(logger.level(), LogLevel::Info);
    logger.info(QStringLiteral("Привет"));
    logger.critical(QStringLiteral("boom"));
    const QStringList lines = log_lines(folder);
    QCOMPARE(lines.size(), 2);
    // Date, time with milliseconds after a comma, the level in brackets, then the text. The
    // anchors at both ends rule out anything before the date.
    static const QRegularExpression format(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \[(INFO|CRITICAL)\] .+$)"));
    QVERIFY2(format.match(lines[0]).hasMatch(), qPrintable(lines[0]));
    QVERIFY(lines[0].endsWith(QStringLiteral(" [INFO] Привет")));
    QVERIFY(lines[1].endsWith(QStringLiteral(" [CRITICAL] boom")));
}

void CommonTest::debugLinesAreDropped() {
    TempFolder folder;
    setup_logging(folder.file(QStringLiteral("log.txt"))).debug(QStringLiteral("hidden"));
    // log() must reach the logger that setup_logging returned. The warning also proves that the
    // file is being written, so the missing debug line was really filtered out.
    log().warning(QStringLiteral("shown"));
    const QStringList lines = log_lines(folder);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].endsWith(QStringLiteral("[WARNING] shown")));
}

void CommonTest::settingUpTwiceForOnePathWritesOnce() {
    TempFolder folder;
    setup_logging(folder.file(QStringLiteral("log.txt")));
    // The same file under another spelling. The two paths must be recognised as one, because a
    // second output on that file would write the line twice.
    setup_logging(folder.path() + QStringLiteral("/./log.txt"));
    log().info(QStringLiteral("once"));
    QCOMPARE(log_lines(folder).size(), 1);
}

void CommonTest::runsAppendInOrder() {
    TempFolder folder;
    setup_logging(folder.file(QStringLiteral("log.txt"))).info(QStringLiteral("first run"));
    // Stands for the end of one program run. The next setup has to append; opening the file afresh
    // would lose "first run".
    shutdown_logging();
    setup_logging(folder.file(QStringLiteral("log.txt"))).info(QStringLiteral("second run"));
    const QStringList lines = log_lines(folder);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(message_of(lines[0]), QStringLiteral("first run"));
    QCOMPARE(message_of(lines[1]), QStringLiteral("second run"));
}

void CommonTest::linesFromThreadsStayWhole() {
    TempFolder folder;
    setup_logging(folder.file(QStringLiteral("log.txt")));
    const QString payload(500, QLatin1Char('x'));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while the threads run. `payload`
        // can be a reference, since it is not modified and outlives the joins below.
        threads.emplace_back([&payload, t] {
            for (int i = 0; i < 200; ++i) {
                log().info(QString::number(t) + payload);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const QStringList lines = log_lines(folder);
    // 4 threads with 200 lines each make 800. Each message is one digit and 500 letters, 501 in
    // all, so lines that ran into each other would show up in the count or in a length.
    QCOMPARE(lines.size(), 800);
    for (const QString& line : lines) {
        QCOMPARE(message_of(line).size(), payload.size() + 1);
    }
}

void CommonTest::qtWarningsAreLoggedAsWarnings() {
    TempFolder folder;
    setup_logging(folder.file(QStringLiteral("log.txt")));
    // Has to come before the warning. The log's handler must take the message and not pass it on;
    // if it reached Qt Test, this would fail the test.
    QTest::failOnWarning("library warning"); // it must not reach the console as well
    qWarning("library warning");
    const QStringList lines = log_lines(folder);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].endsWith(QStringLiteral("[WARNING] library warning")));
}

void CommonTest::consolePrintLogsNonEmptyText() {
    TempFolder folder;
    setup_logging(folder.file(QStringLiteral("log.txt")));
    // The parts are joined with single blanks into one line. The second call has only empty text
    // and must not add a line.
    console_print({QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("b")});
    console_print({QString()});
    const QStringList lines = log_lines(folder);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].endsWith(QStringLiteral("[INFO] a 1 b")));
}

void CommonTest::boxesAreLoggedThroughTheSeam_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("level");
    QTest::newRow("information") << int(PromptKind::Information) << QStringLiteral("INFO");
    QTest::newRow("warning") << int(PromptKind::Warning) << QStringLiteral("WARNING");
    // A critical box is logged as ERROR, not as CRITICAL.
    QTest::newRow("critical") << int(PromptKind::Critical) << QStringLiteral("ERROR");
}

void CommonTest::boxesAreLoggedThroughTheSeam() {
    QFETCH(int, kind);
    QFETCH(QString, level);
    TempFolder folder;
    setup_logging(folder.file(QStringLiteral("log.txt")));
    ScriptedPrompts script;
    script.expect_box(PromptKind(kind), QMessageBox::Ok);
    const QString title = QStringLiteral("Ошибка");
    const QString text = QStringLiteral("Не удалось");
    // Starts as NoButton, so an Ok at the end can only come from the scripted answer.
    QMessageBox::StandardButton result = QMessageBox::NoButton;
    switch (PromptKind(kind)) {
    case PromptKind::Information:
        result = prompts::information(nullptr, title, text);
        break;
    case PromptKind::Warning:
        result = prompts::warning(nullptr, title, text);
        break;
    default:
        result = prompts::critical(nullptr, title, text);
        break;
    }
    QCOMPARE(result, QMessageBox::Ok);
    QVERIFY(script.all_answered());
    QCOMPARE(script.recorded().size(), 1);
    QCOMPARE(script.recorded()[0].title, title);
    const QStringList lines = log_lines(folder);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].endsWith(QStringLiteral(" [") + level + QStringLiteral("] Ошибка: Не удалось")),
             qPrintable(lines[0]));
}

void CommonTest::questionsAndCustomBoxesAreNotLogged() {
    TempFolder folder;
    setup_logging(folder.file(QStringLiteral("log.txt")));
    ScriptedPrompts script;
    // Unlike the three boxes above, these only hand back the user's choice: the button for a
    // question, and for a custom box the index of the button, where 1 is "B". The log must stay
    // empty.
    script.expect_question(QMessageBox::No).expect_custom_box(1);
    QCOMPARE(prompts::question(nullptr, QStringLiteral("Q"), QStringLiteral("Sure?")), QMessageBox::No);
    QCOMPARE(prompts::custom_box(nullptr, QMessageBox::Question, QStringLiteral("C"), QStringLiteral("Pick"),
                                 {QStringLiteral("A"), QStringLiteral("B")}),
             1);
    QCOMPARE(script.last_request().button_texts, QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    QVERIFY(log_lines(folder).isEmpty());
}

void CommonTest::uncaughtExceptionCarriesTypeAndMessage() {
    TempFolder folder;
    setup_logging(folder.file(QStringLiteral("log.txt")));
    try {
        throw std::runtime_error("disk on fire");
    } catch (...) {
        // Called inside the handler because std::current_exception gives a null pointer once the
        // handler is left.
        log_uncaught_exception(std::current_exception());
    }
    // Read as one text rather than through log_lines, since the entry spans several lines: the
    // heading ends with a line break and the type and message follow it. The type must appear
    // under its readable name, std::runtime_error.
    const QString text = QString::fromUtf8(folder.read(QStringLiteral("log.txt")));
    QVERIFY2(text.contains(QStringLiteral("[ERROR] Uncaught exception\n")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("std::runtime_error: disk on fire")));
}

void CommonTest::cancelledInputsGiveNoValue() {
    // A responder that accepts nothing: every input reads as cancelled.
    class Recorder : public PromptResponder {
    public:
        PromptAnswer respond(const PromptRequest&) override { return {}; }
    } recorder;
    // The responder is global and Recorder is local, so the previous one is put back before the
    // test ends; otherwise later boxes would go to a destroyed object.
    PromptResponder* previous = install_prompt_responder(&recorder);
    QCOMPARE(prompts::open_file(nullptr, QStringLiteral("Open"), QString(), QString()), QString());
    // A cancelled number input is an empty optional, so a caller can tell it from an entered 0. A
    // cancelled file choice is an empty string.
    QVERIFY(
        !prompts::input_double(nullptr, QStringLiteral("N"), QStringLiteral("n"), 1, 0, 10, 2).has_value());
    install_prompt_responder(previous);
    QCOMPARE(&prompt_responder() == &recorder, false);
}

void CommonTest::unwritableLogDoesNotCrash() {
    // The folder does not exist, so the file cannot be opened. setup_logging must still return a
    // usable logger with its normal level, and writing to it must do no harm.
    Logger& logger = setup_logging(QStringLiteral("/nonexistent-folder/sub/log.txt"));
    logger.info(QStringLiteral("goes nowhere"));
    QCOMPARE(logger.level(), LogLevel::Info);
}

TALDOR_REGISTER_TEST(CommonTest);
#include "tst_common.moc"
