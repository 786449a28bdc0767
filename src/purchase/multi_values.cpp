/*
 * Rewrites the known separators to a single one, so that one split is enough, then keeps the first
 * appearance of each trimmed piece.
 */
#include "purchase/multi_values.h"

#include <QSet>

namespace taldor {

QStringList split_multi_values(const QString& raw, const QString& preferred_separator) {
    if (raw.isEmpty()) {
        return {};
    }
    const QString separator = preferred_separator.isEmpty() ? QStringLiteral(",") : preferred_separator;
    QString text = raw;
    // With ";" preferred, "a, b;a" becomes "a; b;a" and gives "a" and "b"; replacing the separator
    // by itself is skipped.
    for (const QChar other : {u',', u';', u'\n', u'\r', u'\t'}) {
        if (separator != QString(other)) {
            text.replace(other, separator);
        }
    }
    QStringList values;
    QSet<QString> seen;
    for (const QString& piece : text.split(separator)) {
        const QString value = piece.trimmed();
        if (!value.isEmpty() && !seen.contains(value)) {
            seen.insert(value);
            values.append(value);
        }
    }
    return values;
}

} // namespace taldor
