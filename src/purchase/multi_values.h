#pragma once

#include <QString>
#include <QStringList>

namespace taldor {

// The distinct values of a cell that may hold several (barcodes): commas, semicolons, line
// feeds, carriage returns and tabs all separate, as does `preferred_separator` ("," when
// empty); pieces are trimmed, empty ones dropped, repeats (case-sensitive) dropped, order of
// first appearance kept.
QStringList split_multi_values(const QString& raw, const QString& preferred_separator);

} // namespace taldor
