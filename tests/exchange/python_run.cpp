/*
 * Runs Python for the exchange tests, waiting until it ends, and turns failures into marker texts
 * that match no expected output.
 */
#include "python_run.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>

namespace taldor::testing {

QString python_program() {
    const QString system_python = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system_python).isExecutable() ? system_python : QStringLiteral("python3");
}

QByteArray run_python(const QStringList& arguments) {
    QProcess python;
    python.start(python_program(), arguments);
    // Allows 30 seconds for the start and 60 for the run, so a hanging script cannot block the
    // tests forever.
    if (!python.waitForStarted(30000) || !python.waitForFinished(60000)) {
        qWarning() << "python3 did not run:" << python.errorString();
        return "<python3 did not run>";
    }
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return "<python3 failed>";
    }
    return python.readAllStandardOutput();
}

} // namespace taldor::testing
