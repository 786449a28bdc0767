// taldor-xls-reader: reads the first sheet of one legacy .xls workbook and writes the answer
// (legacy_sheet_message.h) to its standard output. The program runs it as a child process with
// limits, so that a workbook the reading library cannot cope with only ends this process.
// Exit code 0 with an answer (a sheet or the refusal's text), 2 for wrong arguments or output.

#include "exchange/legacy_sheet_message.h"
#include "exchange/xls_reader.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <new>

#if defined(Q_OS_WIN)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

QByteArray answer_for(const QString& path) {
    try {
        return taldor::encode_legacy_sheet(taldor::read_legacy_first_sheet(path));
    } catch (const taldor::WorkbookError& refusal) {
        return taldor::encode_legacy_error(refusal.what());
    } catch (const std::bad_alloc&) {
        return taldor::encode_legacy_error("not enough memory to read the workbook");
    }
}

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: taldor-xls-reader WORKBOOK.xls\n", stderr);
        return 2;
    }
#if defined(Q_OS_WIN)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const QByteArray answer = answer_for(arguments.at(1));
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(answer) != answer.size() || !out.flush()) {
        return 2;
    }
    return 0;
}
