/*
 * Decides which table columns an exported workbook shows and which path it is written to. Both
 * functions work from their arguments alone and do not touch the table or the file.
 */
#include "exchange/excel_export.h"

#include "product_table/columns.h"

#include <QFileInfo>

namespace taldor {

std::vector<ExportColumn> excel_export_columns(const QStringList& headers, const std::vector<bool>& hidden) {
    std::vector<ExportColumn> columns;
    for (int column = 0; column < headers.size(); ++column) {
        const bool is_hidden = static_cast<std::size_t>(column) < hidden.size() && hidden[column];
        if (column != COL_ACTIONS && !is_hidden) {
            columns.push_back(ExportColumn{column, headers[column]});
        }
    }
    return columns;
}

QString xlsx_export_path(const QString& chosen) {
    static const QString EXTENSION = QStringLiteral(".xlsx");
    const QString name = QFileInfo(chosen).fileName();
    // The extension starts at the name's last point, unless only points come before it.
    const qsizetype point = name.lastIndexOf(u'.');
    qsizetype leading_points = 0;
    while (leading_points < name.size() && name[leading_points] == u'.') {
        ++leading_points;
    }
    // Also true for a name without a point, where lastIndexOf gives -1. For ".report" point is 0
    // and leading_points 1, so the result is ".report.xlsx".
    if (point < leading_points) {
        return chosen + EXTENSION;
    }
    const QStringView extension = QStringView(name).mid(point);
    if (extension.compare(EXTENSION, Qt::CaseInsensitive) == 0) {
        return chosen;
    }
    // Cutting from the end of the full path keeps the folder part unchanged.
    return chosen.left(chosen.size() - extension.size()) + EXTENSION;
}

} // namespace taldor
