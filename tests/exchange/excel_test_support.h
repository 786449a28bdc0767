#pragma once

#include "exchange/sheet_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QVariant>

namespace taldor::testing {

// A file of tests/exchange/fixtures, found through $TALDOR_SOURCE_DIR or from build/tests.
inline QString excel_fixture(const QString& name) {
    QString root = qEnvironmentVariable("TALDOR_SOURCE_DIR");
    if (root.isEmpty()) {
        root = QCoreApplication::applicationDirPath() + "/../..";
    }
    return QDir(root).filePath("tests/exchange/fixtures/" + name);
}

// A cell from a data-table value: invalid is absent, then doubles, truth values and texts.
inline CellValue cell_of(const QVariant& value) {
    if (value.typeId() == QMetaType::Double) {
        return value.toDouble();
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.isValid()) {
        return value.toString();
    }
    return {};
}

} // namespace taldor::testing
