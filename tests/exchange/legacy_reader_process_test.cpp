/*
 * Tests the reading of legacy workbooks through a child process, first on bytes alone and then
 * with real processes. Answers are encoded and decoded again, or built by hand from
 * answer_start(), le32() and text_field() with something wrong in them. Later tests start the
 * built reader, or a shell script made by fake_reader(), and let it fail or run into a tight
 * limit. Both kinds use refusal_of(), which turns a thrown WorkbookError into text that can be
 * compared with the expected refusal.
 */
#include "excel_test_support.h"
#include "exchange/legacy_reader_process.h"
#include "exchange/legacy_sheet_message.h"
#include "exchange/workbook_reader.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTest>
#include <cmath>
#include <limits>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

using namespace taldor;
using taldor::testing::excel_fixture;
using taldor::testing::TempFolder;

// Legacy workbooks are read by a child process, taldor-xls-reader: its answer is read strictly,
// and a child that crashes, is killed, runs out of memory or time or talks nonsense ends in a
// clear refusal instead of taking the program with it.
class LegacyReaderProcessTest : public QObject {
    Q_OBJECT

private slots:
    void sheetSurvivesTheAnswer();
    void errorAnswerKeepsItsText();
    void malformedAnswerIsRefused_data();
    void malformedAnswerIsRefused();
    void libraryFaultsEndInARefusal_data();
    void libraryFaultsEndInARefusal();
    void memoryLimitStopsTheReader();
    void misbehavingReaderIsRefused_data();
    void misbehavingReaderIsRefused();
    void stalledReaderIsStopped();
};

namespace {

// The texts repeat the wording of the code under test and must change with it. MALFORMED uses
// NOT_READ and has to stay below it, because globals of one file are initialised in the order they
// are written.
const QString NOT_READ = "the workbook could not be read: ";
const QString MALFORMED = NOT_READ + "the reader's answer is malformed";

// Exceptions other than WorkbookError pass through and fail the test. The text for a successful
// reading matches no expected refusal, so a missing exception shows up in the comparison.
QString refusal_of(const std::function<void()>& reading) {
    try {
        reading();
    } catch (const WorkbookError& refusal) {
        return QString::fromUtf8(refusal.what());
    }
    return "(read without a refusal)";
}

// Puts the lowest byte first whatever the machine's own byte order: 1000 is 0x3E8 and becomes E8
// 03 00 00.
QByteArray le32(quint32 value) {
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
    }
    return bytes;
}

// An answer's start: the magic, the version and the kind.
QByteArray answer_start(char kind, quint16 version = LEGACY_SHEET_MESSAGE_VERSION) {
    // The start takes 4 + 2 + 1 = 7 bytes, which is why good.mid(7) below gives the body of an
    // answer.
    return QByteArray("TXLS") + static_cast<char>(version & 0xFF) + static_cast<char>(version >> 8) + kind;
}

QByteArray text_field(const QByteArray& utf8) {
    return le32(static_cast<quint32>(utf8.size())) + utf8;
}

// An executable shell script standing in for the reader program.
QString fake_reader(const TempFolder& folder, const QByteArray& body) {
    folder.write("reader.sh", "#!/bin/sh\n" + body + "\n");
    const QString path = folder.file("reader.sh");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

void LegacyReaderProcessTest::sheetSurvivesTheAnswer() {
    SheetTable sheet;
    sheet.header_found = true;
    sheet.headers = QStringList{"Артикул", "", "Цена 😀"};
    sheet.data_rows.push_back({QString("A-1"), 12.5, true, {}, false});
    sheet.data_rows.push_back({});
    // Values that a detour through text or 32-bit integers could spoil. The empty text at the end
    // must stay a text cell and not come back as a cell without a value.
    sheet.data_rows.push_back({-0.0, std::numeric_limits<double>::infinity(), 4600000000011.0,
                               std::numeric_limits<double>::quiet_NaN(), QString("")});
    const SheetTable back = decode_legacy_answer(encode_legacy_sheet(sheet));
    QCOMPARE(back.header_found, true);
    QCOMPARE(back.headers, sheet.headers);
    QCOMPARE(back.data_rows.size(), std::size_t(3));
    QCOMPARE(back.data_rows[0], sheet.data_rows[0]);
    QVERIFY(back.data_rows[1].empty());
    // Checked cell by cell, because comparing whole rows would not do: NaN differs from itself,
    // and -0.0 equals 0.0, which would hide a lost sign. std::get throws if a cell changed its
    // type.
    const SheetRow& numbers = back.data_rows[2];
    QCOMPARE(numbers.size(), std::size_t(5));
    QVERIFY(std::signbit(std::get<double>(numbers[0])));
    QVERIFY(std::isinf(std::get<double>(numbers[1])));
    QCOMPARE(std::get<double>(numbers[2]), 4600000000011.0);
    QVERIFY(std::isnan(std::get<double>(numbers[3])));
    QCOMPARE(std::get<QString>(numbers[4]), QString(""));

    const SheetTable empty = decode_legacy_answer(encode_legacy_sheet(SheetTable{}));
    QCOMPARE(empty.header_found, false);
    QVERIFY(empty.headers.isEmpty());
    QVERIFY(empty.data_rows.empty());
}

void LegacyReaderProcessTest::errorAnswerKeepsItsText() {
    const QByteArray answer = encode_legacy_error("cell B7: the text is longer than 32767 characters");
    QCOMPARE(refusal_of([&] { decode_legacy_answer(answer); }),
             QString("cell B7: the text is longer than 32767 characters"));
}

void LegacyReaderProcessTest::malformedAnswerIsRefused_data() {
    QTest::addColumn<QByteArray>("answer");
    SheetTable sheet;
    sheet.header_found = true;
    sheet.headers = QStringList{"Название"};
    sheet.data_rows.push_back({QString("Кеды"), 2.0});
    const QByteArray good = encode_legacy_sheet(sheet);
    // Rows below cut or patch this answer, so it must be valid itself; otherwise they could be
    // refused for a reason other than the one they name.
    QVERIFY(decode_legacy_answer(good).header_found);

    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("another magic") << QByteArray("XXLS") + good.mid(4);
    QTest::newRow("another version") << answer_start('S', LEGACY_SHEET_MESSAGE_VERSION + 1) + good.mid(7);
    QTest::newRow("unknown kind") << answer_start('Q') + good.mid(7);
    // The cuts fall inside the version (5), before header_found (7), before the header count (8),
    // before the first header's length (12) and one byte short of the last number.
    for (const qsizetype cut : {qsizetype(5), qsizetype(7), qsizetype(8), qsizetype(12), good.size() - 1}) {
        QTest::addRow("cut after %d bytes", int(cut)) << good.left(cut);
    }
    QTest::newRow("a byte after the end") << good + '\0';
    QTest::newRow("header_found 2") << answer_start('S') + '\2' + le32(0) + le32(0);
    // The count promises 4294967295 headers and 4 bytes follow. This has to end as a malformed
    // answer, not in an attempt to reserve memory for that many. The next two rows do the same
    // with rows and cells.
    QTest::newRow("more headers than bytes") << answer_start('S') + '\1' + le32(0xFFFFFFFF) + le32(0);
    QTest::newRow("more rows than bytes") << answer_start('S') + '\1' + le32(0) + le32(1000);
    QTest::newRow("more cells than bytes") << answer_start('S') + '\1' + le32(0) + le32(1) + le32(5) + '\0';
    QTest::newRow("unknown cell tag") << answer_start('S') + '\1' + le32(0) + le32(1) + le32(1) + '\7';
    QTest::newRow("truth value 2") << answer_start('S') + '\1' + le32(0) + le32(1) + le32(1) + '\2' + '\2';
    QTest::newRow("number cut short")
        << answer_start('S') + '\1' + le32(0) + le32(1) + le32(1) + '\1' + "1234";
    QTest::newRow("text not UTF-8") << answer_start('S') + '\1' + le32(1) + text_field("\xC3\x28") + le32(0);
    // A UTF-16 unit takes at most 3 bytes in UTF-8, so 32767 units fit in 98301 bytes; this text
    // has 98302.
    QTest::newRow("text longer than a cell holds")
        << answer_start('S') + '\1' + le32(1) + text_field(QByteArray(3 * 32767 + 1, 'a')) + le32(0);
    QTest::newRow("error without text") << answer_start('E') + text_field("");
    QTest::newRow("error with more after it") << answer_start('E') + text_field("damaged") + 'x';
}

void LegacyReaderProcessTest::malformedAnswerIsRefused() {
    QFETCH(QByteArray, answer);
    QCOMPARE(refusal_of([&] { decode_legacy_answer(answer); }), MALFORMED);
}

void LegacyReaderProcessTest::libraryFaultsEndInARefusal_data() {
    QTest::addColumn<QString>("fixture");
    // Found by fuzzing FreeXL: it loses memory when it refuses the first and reads beyond a buffer
    // on its stack while opening the second. The checks before FreeXL refuse both now; were one
    // to slip through, the child would take the fault.
    QTest::newRow("lost memory") << "damaged_freexl_leak.xls";
    QTest::newRow("stack over-read") << "damaged_freexl_overread.xls";
}

void LegacyReaderProcessTest::libraryFaultsEndInARefusal() {
    QFETCH(QString, fixture);
    // The expected text lacks the NOT_READ prefix: it shows that the file was found damaged, not
    // that the reader broke down on it.
    QCOMPARE(refusal_of([&] { read_first_sheet(excel_fixture(fixture)); }),
             QString("the workbook is damaged: a sector chain leaves the file or loops"));
}

void LegacyReaderProcessTest::memoryLimitStopsTheReader() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("under AddressSanitizer the child's memory is limited by its resident size, checked now and then");
#endif
    const QString workbook = excel_fixture("lo_products.xls");
    // Reading with the default limits must work first, so that the refusal below can be put down
    // to the limit of 1 MiB.
    QVERIFY(read_legacy_first_sheet_in_child(workbook, legacy_reader_program()).header_found);
    LegacyReaderLimits tiny;
    tiny.memory_bytes = 1 << 20;
    const QString refusal =
        refusal_of([&] { read_legacy_first_sheet_in_child(workbook, legacy_reader_program(), tiny); });
    // The place where memory runs out is not fixed: the reader may break down or the shortage may
    // be reported, so either text will do.
    QVERIFY2(refusal.startsWith(NOT_READ) || refusal == "not enough memory to read the workbook",
             qPrintable(refusal));
}

void LegacyReaderProcessTest::misbehavingReaderIsRefused_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("killed") << QByteArray("kill -KILL $$")
                            << NOT_READ + "the reader stopped unexpectedly, perhaps out of memory";
    QTest::newRow("terminated") << QByteArray("kill -TERM $$")
                                << NOT_READ + "the reader stopped unexpectedly, perhaps out of memory";
    QTest::newRow("failed") << QByteArray("exit 3") << NOT_READ + "the reader ended with code 3";
    QTest::newRow("answered nothing") << QByteArray("exit 0") << MALFORMED;
    QTest::newRow("answered nonsense") << QByteArray("echo hello") << MALFORMED;
    // 3145728 bytes are 3 MiB, above the 2 MiB the test allows. exec puts head in the shell's
    // place, so stopping the child stops head itself.
    QTest::newRow("answered too much") << QByteArray("exec head -c 3145728 /dev/zero")
                                       << NOT_READ + "the reader's answer is larger than 2 MiB";
    // The shell itself starts, then fails to find the program and ends with code 127. A reader
    // that cannot be started in the first place is tried at the end of the test.
    QTest::newRow("not there") << QByteArray("exec /nonexistent/taldor-xls-reader \"$1\"")
                               << NOT_READ + "the reader ended with code 127";
}

void LegacyReaderProcessTest::misbehavingReaderIsRefused() {
#if !defined(Q_OS_UNIX)
    QSKIP("the stand-in readers are shell scripts");
#endif
    QFETCH(QByteArray, script);
    QFETCH(QString, refusal);
    const TempFolder folder;
    const QString reader = fake_reader(folder, script);
    LegacyReaderLimits limits;
    // 2 << 20 is 2097152 bytes, the 2 MiB named in the expected refusal; the two must change
    // together.
    limits.answer_bytes = 2 << 20;
    QCOMPARE(refusal_of(
                 [&] { read_legacy_first_sheet_in_child(excel_fixture("lo_products.xls"), reader, limits); }),
             refusal);

    const QString missing = refusal_of([&] {
        read_legacy_first_sheet_in_child(excel_fixture("lo_products.xls"), folder.file("none"), limits);
    });
    QVERIFY2(missing.startsWith(NOT_READ + "the reader program could not be started"), qPrintable(missing));
}

// The real reader on a named pipe nobody writes to: it waits forever for the file's bytes.
void LegacyReaderProcessTest::stalledReaderIsStopped() {
#if defined(Q_OS_UNIX)
    const TempFolder folder;
    const QString pipe = folder.file("stalled.xls");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    LegacyReaderLimits limits;
    limits.time = std::chrono::milliseconds(300);
    QCOMPARE(refusal_of([&] { read_legacy_first_sheet_in_child(pipe, legacy_reader_program(), limits); }),
             NOT_READ + "the reader took longer than 300 ms and was stopped");
#else
    QSKIP("named pipes are a POSIX feature");
#endif
}

// The .moc file is included below because the Q_OBJECT class is declared in a .cpp file: its
// meta-object code has to be compiled together with the class.
TALDOR_REGISTER_TEST(LegacyReaderProcessTest);
#include "legacy_reader_process_test.moc"
