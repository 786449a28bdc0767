// How the readers end on files made to crash, stall or exhaust them: for each file the time to
// the error and the peak memory of a fresh process reading it (the JSON files as the import
// reads them, the workbooks as "Импорт из Excel" does), and the error's text. Prints figures only.
//
//     hostile_files_bench
// Needs Debian's /usr/bin/python3 (its zipfile writes the workbooks, with
// tests/exchange/make_workbook.py found through $TALDOR_SOURCE_DIR or beside the build folder)
// and about 2 GB of free space for the files.
#include "exchange/table_file.h"
#include "exchange/workbook_reader.h"
#include "process_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <nlohmann/json.hpp>

using namespace taldor;

namespace {

QString source_dir() {
    // The fallback fits a program built two folders below the source root, since both the Python
    // script and the .xls fixtures are looked up from there.
    const QString root = qEnvironmentVariable("TALDOR_SOURCE_DIR");
    return root.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../..") : root;
}

// Writes `pieces` (text, times) one after another.
bool write_repeated(const QString& path, const std::vector<std::pair<QByteArray, qint64>>& pieces) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    for (const auto& [text, times] : pieces) {
        // Large repeats are written in chunks of about 1 MiB, so the text is never held whole. For
        // "x" repeated 268435456 times the chunk is 1048577 bytes, and the loop makes 255 full
        // writes and one of 1048321. `text` must not be empty, as its size is a divisor.
        const QByteArray chunk =
            text.repeated(static_cast<qsizetype>(std::min<qint64>(times, (1 << 20) / text.size() + 1)));
        // `left` and `step` count copies of the text, not bytes, so a write ends on a whole copy.
        for (qint64 left = times; left > 0;) {
            const qint64 step = std::min<qint64>(left, chunk.size() / text.size());
            file.write(chunk.constData(), step * text.size());
            left -= step;
        }
    }
    return file.error() == QFileDevice::NoError;
}

// A one-sheet workbook whose sheet is the header row, then `middle` repeated `times`, then the end.
bool write_workbook(const QTemporaryDir& folder, const QString& name, const std::string& before,
                    const std::string& middle, long long times, const std::string& after) {
    const std::string start =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c></row>)";
    using Json = nlohmann::json;
    // Json::array is spelled out because a braced list of pairs that begin with a string would
    // become an object, losing the order of the pieces. The counts are passed on as numbers, so
    // the spec stays small even for a sheet of 1 GB.
    const Json pieces = Json::array({Json::array({start + before, 1}), Json::array({middle, times}),
                                     Json::array({after + "</sheetData></worksheet>", 1})});
    const Json spec = {{"out", folder.filePath(name).toStdString()},
                       {"parts", {{"xl/worksheets/sheet1.xml", pieces}}}};
    // Each workbook overwrites the same spec file; that works because this function waits for
    // Python to finish before it returns.
    const QString spec_path = folder.filePath(QStringLiteral("spec.json"));
    QFile spec_file(spec_path);
    if (!spec_file.open(QIODevice::WriteOnly) ||
        spec_file.write(QByteArray::fromStdString(spec.dump())) < 0) {
        return false;
    }
    // Closing flushes the buffered text, so Python finds the complete spec when it opens the file.
    spec_file.close();
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedChannels);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {source_dir() + QStringLiteral("/tests/exchange/make_workbook.py"), spec_path});
    return python.waitForFinished(600000) && python.exitCode() == 0;
}

// The child: reads one file, prints milliseconds, peak KiB and the outcome on one line.
int read_one(const QString& kind, const QString& path) {
    QElapsedTimer timer;
    timer.start();
    QString outcome;
    try {
        // "xls" and "xlsx" both take the other branch: read_first_sheet gets just the path and no
        // kind.
        if (kind == QStringLiteral("json")) {
            outcome = QStringLiteral("read %1 rows").arg(read_table_rows(path, GridSettings{}).size());
        } else {
            outcome = QStringLiteral("read %1 rows").arg(read_first_sheet(path).data_rows.size());
        }
    } catch (const std::exception& error) {
        // A thrown error, std::bad_alloc included, is an ordinary outcome here: its text is cut to
        // 110 characters and the child still exits normally. The parent can therefore tell a
        // reported error from a crash.
        outcome = QStringLiteral("error: ") + QString::fromUtf8(error.what()).left(110);
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const auto memory = bench::process_memory();
    std::printf("%9.0f ms %9lld KiB  %s\n", ms, memory ? memory->peak_kib : -1LL, qPrintable(outcome));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The program starts itself again with these arguments for each file. The check stands before
    // the temporary folder and the cases, so a child creates no files of its own.
    if (argc == 4 && QByteArray(argv[1]) == "--read") {
        return read_one(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QTemporaryDir folder;
    const auto file = [&folder](const char* name) { return folder.filePath(QString::fromLatin1(name)); };
    struct Case {
        const char* title;
        const char* kind;
        QString path;
        bool written;
    };
    std::vector<Case> cases;
    // The brackets balance, so the file is well-formed JSON and only its depth is unusual. As with
    // the other generated cases, it is written while the list is being built, before the first
    // file is read.
    cases.push_back(
        {"JSON, a cell nested 10,000 deep", "json", file("deep.json"),
         write_repeated(file("deep.json"), {{"[{\"name\": ", 1}, {"[", 10000}, {"]", 10000}, {"}]", 1}})});
    cases.push_back(
        {"JSON, one text of 256 MB", "json", file("text.json"),
         write_repeated(file("text.json"), {{"[{\"name\": \"", 1}, {"x", 256LL << 20}, {"\"}]", 1}})});
    cases.push_back(
        {"xlsx, one cell of 600 MB", "xlsx", file("cell.xlsx"),
         write_workbook(folder, QStringLiteral("cell.xlsx"), R"(<row r="2"><c r="B2" t="inlineStr"><is><t>)",
                        "x", 600LL << 20, "</t></is></c></row>")});
    cases.push_back({"xlsx, 1 GB of spaces in a cell", "xlsx", file("cell_spaces.xlsx"),
                     write_workbook(folder, QStringLiteral("cell_spaces.xlsx"),
                                    R"(<row r="2"><c r="A2" t="inlineStr"><is><t>)", " ", 1LL << 30,
                                    "</t></is></c></row>")});
    cases.push_back({"xlsx, 1 GB of spaces between rows", "xlsx", file("spaces.xlsx"),
                     write_workbook(folder, QStringLiteral("spaces.xlsx"), "", " ", 1LL << 30, "")});
    cases.push_back({"xls, DIMENSIONS of 1048576 x 16", "xls",
                     source_dir() + QStringLiteral("/tests/exchange/fixtures/hostile_dimensions.xls"), true});
    cases.push_back({"xls, SST of 419430400 texts", "xls",
                     source_dir() + QStringLiteral("/tests/exchange/fixtures/hostile_shared_strings.xls"),
                     true});
    for (const Case& one : cases) {
        std::printf("%-36s %8.0f KB:", one.title, static_cast<double>(QFileInfo(one.path).size()) / 1000.0);
        // The child prints to the same output. Without the flush this unfinished line could stay
        // in the buffer and appear after the child's figures.
        std::fflush(stdout);
        if (!one.written) {
            std::printf(" not written\n");
            continue;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--read"), QString::fromLatin1(one.kind), one.path});
        // A child gets ten minutes. One still running after that is reported here and killed when
        // `child` is destroyed at the end of the loop body.
        if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit) {
            std::printf(" the reader crashed or hung\n");
        }
    }
    return 0;
}
