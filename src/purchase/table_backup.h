#pragma once

#include <QString>

class QWidget;

namespace taldor {

class ProductTable;

// Saves the grid as a table file "{prefix}_{YYYYMMDD_HHMMSS}.json" ("backup_..." without a
// prefix) in the folder "backups" of `base_dir`, which is created when missing. Returns the
// file's path; after a failure, which it has logged and shown, empty text.
QString backup_table(QWidget* parent, const ProductTable& table, const QString& base_dir,
                     const QString& prefix);

} // namespace taldor
