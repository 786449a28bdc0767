/*
 * Writes the product table's rows to a time-stamped file in a backup folder. Each step runs inside
 * one try block, so whichever fails, the error is logged, shown in a warning box and answered with
 * an empty path. Callers therefore get no exception from a failed step and must test the returned
 * text.
 */
#include "purchase/table_backup.h"

#include "common/clock.h"
#include "common/error_text.h"
#include "common/logging.h"
#include "common/ui_prompts.h"
#include "exchange/table_file.h"
#include "product_table/product_table.h"

#include <QDir>

namespace taldor {

QString backup_table(QWidget* parent, const ProductTable& table, const QString& base_dir,
                     const QString& prefix) {
    try {
        const QString folder = QDir(base_dir).filePath(QStringLiteral("backups"));
        if (!QDir().mkpath(folder)) {
            // mkpath also succeeds when the folder already exists, so this means it is really
            // unavailable. The throw leads to the handler below.
            throw TableFileError(QStringLiteral("не удалось создать папку %1").arg(folder).toStdString());
        }
        const QString name = (prefix.isEmpty() ? QStringLiteral("backup") : prefix) + u'_' +
                             local_now().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                             QStringLiteral(".json");
        const QString path = QDir(folder).filePath(name);
        write_table_file(path, table.iterate_rows());
        log().info(QStringLiteral("Резервная копия сохранена: %1").arg(path));
        return path;
    } catch (...) {
        log().exception(QStringLiteral("Ошибка создания резервной копии"), std::current_exception());
        prompts::warning(parent, QStringLiteral("Резервная копия"),
                         QStringLiteral("Не удалось сохранить резервную копию: %1")
                             .arg(error_text(std::current_exception())));
        return {};
    }
}

} // namespace taldor
