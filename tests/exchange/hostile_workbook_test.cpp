/*
 * Feeds damaging workbooks to read_first_sheet() and checks the error it throws, or the text it
 * returns when the input stays within the limits. The .xlsx cases travel as JSON specs: a data
 * slot describes the parts as repeated pieces, make_workbook() hands the spec to a Python script,
 * and the test slot reads the resulting file. The .xls cases need no script, since they are copies
 * of a good fixture with single header fields overwritten, or fixtures read as they are. Keeping
 * specs instead of finished files means that tens of megabytes are never held in the test table.
 */
#include "excel_test_support.h"
#include "exchange/workbook_reader.h"
#include "python_run.h"
#include "support/temp_folder.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace taldor;
using taldor::testing::excel_fixture;
using taldor::testing::run_python;
using taldor::testing::TempFolder;
using Json = nlohmann::json;

// Lets a whole spec be a column of the test table and be fetched again by QFETCH.
Q_DECLARE_METATYPE(Json)

// Workbooks made to exhaust the reader: cell texts beyond a cell's length, zip bombs, huge
// markup, legacy workbooks whose declared sizes would make FreeXL allocate gigabytes, damaged
// compound files. Each ends in a WorkbookError that says what is wrong. The large workbooks are
// written by Python's zipfile into a temporary folder.
class HostileWorkbookTest : public QObject {
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void readWithinTheLimits_data();
    void readWithinTheLimits();
    void damagedLegacyWorkbookIsRefused_data();
    void damagedLegacyWorkbookIsRefused();
};

namespace {

const char* const SHEET_PART = "xl/worksheets/sheet1.xml";
const char* const SHARED_PART = "xl/sharedStrings.xml";
// Already holds the header row and leaves sheetData open, so added rows start at the second one
// and SHEET_END has to follow.
const std::string SHEET_START =
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
    R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Название</t></is></c></row>)";
const std::string SHEET_END = "</sheetData></worksheet>";
// Takes index 0 with "short", so the first string a case adds has index 1.
const std::string SHARED_START =
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>short</t></si>)";

// A part as pieces: each text repeated so many times ("random": that many random letters).
Json piece(const std::string& text, long count = 1) {
    // Json::array is spelled out because the library turns a braced list of pairs that start with
    // a string into an object. The specs use that rule for "parts", but a list of pieces has to
    // stay an array.
    return Json::array({text, count});
}

// The sheet: the header row, then `pieces`, then the end.
Json sheet_with(Json pieces) {
    // `pieces` must be a list even when there is just one: a bare piece would be taken apart into
    // its text and its count. The elements are appended one by one so that the part stays a flat
    // list.
    Json part = Json::array({piece(SHEET_START)});
    for (Json& one : pieces) {
        part.push_back(std::move(one));
    }
    part.push_back(piece(SHEET_END));
    return part;
}

// Shared strings: "short" first, then `pieces`, then the end.
Json shared_with(Json pieces) {
    Json part = Json::array({piece(SHARED_START)});
    for (Json& one : pieces) {
        part.push_back(std::move(one));
    }
    part.push_back(piece("</sst>"));
    return part;
}

// Writes the workbook of `spec` ({"parts": ..., "declare": ...}) and gives its path.
QString make_workbook(const TempFolder& folder, Json spec) {
    const QString path = folder.file("hostile.xlsx");
    spec["out"] = path.toStdString();
    folder.write("spec.json", QByteArray::fromStdString(spec.dump()));
    // The script lies one folder above the fixtures, hence the "..". Output that starts with '<'
    // counts as a failed run and gives an empty path, which the tests check before they read.
    const QByteArray output = run_python({excel_fixture("../make_workbook.py"), folder.file("spec.json")});
    return output.startsWith('<') ? QString() : path;
}

// A copy of the legacy fixture with 32-bit little-endian `value` written at `offset`.
QByteArray patched(QByteArray bytes, qsizetype offset, quint32 value) {
    // The lowest byte goes first: 0x00FFFFFF is written as FF FF FF 00. `bytes` is a copy, so the
    // caller's fixture stays whole for the next case; all four bytes must lie inside it.
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

quint32 u32_at(const QByteArray& bytes, qsizetype offset) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i) {
        // Goes from the highest byte down, the reverse of patched(). Without the cast a byte of
        // 0x80 or more could be negative as a plain char and would set all the higher bits.
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    }
    return value;
}

} // namespace

void HostileWorkbookTest::refused_data() {
    QTest::addColumn<Json>("spec");
    QTest::addColumn<QString>("error");
    const std::string too_long = ": the text is longer than 32767 characters";
    // Splits the cell into three pieces so that only the text in the middle is repeated. The
    // reference is the name the expected error must give.
    const auto inline_cell = [](const std::string& reference, const Json& text) {
        return Json::array({piece("<row><c r=\"" + reference + "\" t=\"inlineStr\"><is><t>"), text,
                            piece("</t></is></c></row>")});
    };

    QTest::newRow("inline text of 32768 characters")
        << Json{{"parts", {{SHEET_PART, sheet_with(inline_cell("B2", piece("x", 32768)))}}}}
        << QString::fromStdString("cell B2" + too_long);
    QTest::newRow("inline text of 16384 characters of two code units")
        << Json{{"parts", {{SHEET_PART, sheet_with(inline_cell("C2", piece("\U0001F600", 16384)))}}}}
        << QString::fromStdString("cell C2" + too_long);
    // Neither run is too long alone; together they have 40000 characters, so the limit has to
    // apply to the joined text of the cell.
    QTest::newRow("rich text whose runs together are too long")
        << Json{{"parts",
                 {{SHEET_PART,
                   sheet_with(Json::array({piece(R"(<row><c r="AB2" t="inlineStr"><is><r><t>)"),
                                           piece("r", 20000), piece("</t></r><r><t>"), piece("s", 20000),
                                           piece("</t></r></is></c></row>")}))}}}}
        << QString::fromStdString("cell AB2" + too_long);
    // Each &amp; is five bytes in the markup but one character in the cell, which still leaves
    // 40000 characters.
    QTest::newRow("formula text of 40000 characters")
        << Json{{"parts",
                 {{SHEET_PART, sheet_with(Json::array({piece(R"(<row r="3"><c r="C3" t="str"><f>A1</f><v>)"),
                                                       piece("&amp;", 40000), piece("</v></c></row>")}))}}}}
        << QString::fromStdString("cell C3" + too_long);
    // The error expected is the one about the cell's length, although so many equal bytes pack
    // very well: the cell limit has to be met before the packing ratio is.
    QTest::newRow("10 MB of spaces in one cell")
        << Json{{"parts", {{SHEET_PART, sheet_with(inline_cell("A2", piece(" ", 10 << 20)))}}}}
        << QString::fromStdString("cell A2" + too_long);
    // D4 uses string 0, "short", and is fine; E4 uses string 1, the long one. The error names the
    // cell that uses the string, not its place in the table.
    QTest::newRow("a long shared string, used")
        << Json{{"parts",
                 {{SHARED_PART,
                   shared_with(Json::array({piece("<si><t>"), piece("y", 50000), piece("</t></si>")}))},
                  {SHEET_PART, sheet_with(Json::array({piece(R"(<row r="4"><c r="D4" t="s"><v>0</v></c>)"
                                                             R"(<c r="E4" t="s"><v>1</v></c></row>)")}))}}}}
        << QString::fromStdString("cell E4" + too_long);

    // XFD is column 16384, and 64 rows of that width are exactly 1048576 cells. 70 rows make
    // 1146880, although the file states only one cell in each.
    QTest::newRow("sparse rows: 70 rows widened to the last column")
        << Json{{"parts",
                 {{SHEET_PART,
                   sheet_with(Json::array({piece(R"(<row><c r="XFD1"><v>1</v></c></row>)", 70)}))}}}}
        << "the sheet holds more than 1048576 cells";

    // The spaces stand inside a row but outside its cells, so no cell limit can stop them.
    const Json spaces = Json::array({piece("<row r=\"2\">"), piece(" ", 40 << 20), piece("</row>")});
    QTest::newRow("zip bomb: 40 MiB of spaces between elements")
        << Json{{"parts", {{SHEET_PART, sheet_with(spaces)}}}}
        << "the part xl/worksheets/sheet1.xml unpacks to more than 200 times its packed size";
    // The part claims 1024 bytes but unpacks to over 40 MiB. The same error is expected, so the
    // check cannot rest on the declared size.
    QTest::newRow("zip bomb declaring 1 KiB")
        << Json{{"parts", {{SHEET_PART, sheet_with(spaces)}}}, {"declare", {{SHEET_PART, 1024}}}}
        << "the part xl/worksheets/sheet1.xml unpacks to more than 200 times its packed size";
    // Random letters pack poorly, far below 200 times, so the ratio check stays quiet and the
    // limit on a single tag is what has to stop the reader.
    QTest::newRow("a tag of 20 MiB")
        << Json{{"parts",
                 {{SHEET_PART, sheet_with(Json::array({piece(R"(<row r="2" x=")"), piece("random", 20 << 20),
                                                       piece(R"("></row>)")}))}}}}
        << "malformed XML: a tag, comment or CDATA section longer than 16 MiB";
}

void HostileWorkbookTest::refused() {
    QFETCH(Json, spec);
    QFETCH(QString, error);
    const TempFolder folder;
    const QString path = make_workbook(folder, spec);
    QVERIFY2(!path.isEmpty(), "the workbook was not written");
    try {
        read_first_sheet(path);
        QFAIL("the workbook was read");
    } catch (const WorkbookError& refusal) {
        const QString text = QString::fromUtf8(refusal.what());
        // Only the start of the message is compared, so the reader may add details after it.
        QVERIFY2(text.startsWith(error), qPrintable(text));
    }
}

void HostileWorkbookTest::readWithinTheLimits_data() {
    QTest::addColumn<Json>("spec");
    QTest::addColumn<int>("length");
    QTest::newRow("inline text of 32767 characters")
        << Json{{"parts",
                 {{SHEET_PART, sheet_with(Json::array({piece(R"(<row><c r="A2" t="inlineStr"><is><t>)"),
                                                       piece("x", 32767), piece("</t></is></c></row>")}))}}}}
        << 32767;
    // A2 uses string 0, so the result is "short" with 5 characters. The same long string is
    // refused above once a cell uses it.
    QTest::newRow("a long shared string no cell uses")
        << Json{{"parts",
                 {{SHARED_PART,
                   shared_with(Json::array({piece("<si><t>"), piece("y", 50000), piece("</t></si>")}))},
                  {SHEET_PART,
                   sheet_with(Json::array({piece(R"(<row r="2"><c r="A2" t="s"><v>0</v></c></row>)")}))}}}}
        << 5;
    // Filler of the kind refused at 40 MiB has to pass at 8 MiB, so a change to the ratio check
    // must keep both cases.
    QTest::newRow("8 MiB of spaces between elements")
        << Json{{"parts",
                 {{SHEET_PART,
                   sheet_with(Json::array(
                       {piece(" ", 8 << 20),
                        piece(R"(<row><c r="A2" t="inlineStr"><is><t>hello</t></is></c></row>)")}))}}}}
        << 5;
}

// Up to the limits a workbook is read as before: the data cell's text has the given length.
void HostileWorkbookTest::readWithinTheLimits() {
    QFETCH(Json, spec);
    QFETCH(int, length);
    const TempFolder folder;
    const QString path = make_workbook(folder, spec);
    QVERIFY2(!path.isEmpty(), "the workbook was not written");
    const SheetTable sheet = read_first_sheet(path);
    QCOMPARE(sheet.headers, QStringList{"Название"});
    // Checked before the cell is accessed: the filler must not count as a row, and indexing an
    // empty list would be undefined.
    QCOMPARE(sheet.data_rows.size(), std::size_t(1));
    QCOMPARE(cell_text(sheet.data_rows[0][0]).size(), length);
}

void HostileWorkbookTest::damagedLegacyWorkbookIsRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QFile fixture(excel_fixture("lo_products.xls"));
    // A failed check ends this function at once, so the rows after it would not be added.
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray good = fixture.readAll();
    // The layout of this file: 512-byte sectors, sector n at (n + 1) * 512; the first allocation
    // sector is named at 0x4C, the directory starts at the sector named at 0x30.
    const quint32 directory_sector = u32_at(good, 0x30);
    const qsizetype directory = (directory_sector + 1) * 512;
    const qsizetype allocation = (u32_at(good, 0x4C) + 1) * 512;
    // Sector 0x00FFFFFF would start at 0x01000000 * 512, which is 8 GiB. In 32 bits that product
    // wraps to 0, so the case also catches an offset computed too narrowly.
    QTest::newRow("the directory beyond the file")
        << patched(good, 0x30, 0x00FFFFFF)
        << "the workbook is damaged: a sector chain leaves the file or loops";
    // The allocation table has a 4-byte entry for each sector that names the next one in its
    // chain. Here the directory's entry names itself, so following it would never end.
    QTest::newRow("the directory's chain loops")
        << patched(good, allocation + 4 * directory_sector, directory_sector)
        << "the workbook is damaged: a sector chain leaves the file or loops";
    QTest::newRow("more allocation sectors than the file holds")
        << patched(good, 0x2C, 0x10000000)
        << "the workbook is damaged: more allocation sectors than the file holds";
    qsizetype workbook_entry = -1;
    // Directory entries are 128 bytes each. The search simply steps from the directory's start to
    // the end of the file instead of following the chain.
    for (qsizetype entry = directory; entry + 128 <= good.size(); entry += 128) {
        // Names are stored as UTF-16, so each letter is followed by a zero byte. The length of 16
        // must be given, or QByteArray would stop at the first zero.
        if (good.mid(entry, 16) == QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16)) {
            workbook_entry = entry;
        }
    }
    QVERIFY(workbook_entry > 0);
    // The stream's size is stored at 0x78 within its entry; 1 << 30 claims 1 GiB.
    QTest::newRow("a stream larger than the file")
        << patched(good, workbook_entry + 0x78, 1u << 30)
        << "the workbook is damaged: a stream larger than the file";
    // The cut falls 100 bytes before the directory, so its sector number is still named in the
    // header but the sector itself is gone.
    QTest::newRow("cut off before the directory")
        << good.left(directory - 100) << "the workbook is damaged: a sector beyond the end of the file";
    // The bytes start like a zip archive but are saved under an .xls name, and the error has to
    // say that this is no legacy workbook.
    QTest::newRow("not a compound file")
        << QByteArray("PK\3\4 not a workbook") << "not a legacy Excel workbook";

    // Sizes raised inside the workbook stream: FreeXL would allocate for them before it looks
    // further (the fixtures are lo_products.xls with one field raised, see make_fixtures.py).
    QFile dimensions(excel_fixture("hostile_dimensions.xls"));
    QVERIFY(dimensions.open(QIODevice::ReadOnly));
    QTest::newRow("a sheet of 1048576 rows and 16 columns")
        << dimensions.readAll()
        << "a sheet declares 1048576 rows and 16 columns, more than the workbook can hold";
    QFile shared(excel_fixture("hostile_shared_strings.xls"));
    QVERIFY(shared.open(QIODevice::ReadOnly));
    QTest::newRow("419430400 shared strings")
        << shared.readAll()
        << "the shared string table declares 419430400 texts, more than the workbook can hold";
}

void HostileWorkbookTest::damagedLegacyWorkbookIsRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const TempFolder folder;
    folder.write("hostile.xls", bytes);
    try {
        read_first_sheet(folder.file("hostile.xls"));
        QFAIL("the workbook was read");
    } catch (const WorkbookError& refusal) {
        // These messages are compared whole, unlike those in refused(), so any change of wording
        // shows up here.
        QCOMPARE(QString::fromUtf8(refusal.what()), error);
    }
}

TALDOR_REGISTER_TEST(HostileWorkbookTest);
#include "hostile_workbook_test.moc"
