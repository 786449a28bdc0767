/*
 * Makes sure the temporary folder exists and reads or writes whole files in it by name. A folder
 * or file that cannot be written throws, while a failed read gives an empty array, just like an
 * empty file.
 */
#include "temp_folder.h"

#include <QFile>
#include <stdexcept>

namespace taldor::testing {

TempFolder::TempFolder() {
    if (!m_dir.isValid()) {
        throw std::runtime_error("cannot create a temporary folder");
    }
}

QByteArray TempFolder::read(const QString& name) const {
    QFile in(file(name));
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    return in.readAll();
}

void TempFolder::write(const QString& name, const QByteArray& bytes) const {
    QFile out(file(name));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write a test file");
    }
}

} // namespace taldor::testing
