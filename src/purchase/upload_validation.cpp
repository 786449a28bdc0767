/*
 * Checks the grid's rows before an upload and returns a message together with the cells to
 * highlight. validate_rows first looks at each row on its own and collects the row numbers per
 * kind of problem. Only when that pass finds nothing does it search for rows sharing the same
 * matching value, with the field chosen by comparation_value. An empty message in the outcome
 * means that no problem was found. The code works on plain row data and does not touch the grid
 * itself.
 */
#include "purchase/upload_validation.h"

#include "product_table/columns.h"
#include "product_table/product_row.h"
#include "product_table/row_arithmetic.h"

#include <QHash>
#include <functional>
#include <optional>

namespace taldor {

namespace {

constexpr qsizetype MAX_LISTED_ROWS = 10;
constexpr qsizetype MAX_LISTED_DUPLICATES = 5;

// Accepts the ASCII digits 0 to 9 alone, so a sign, a space or a decimal point fails. Empty text
// gives true, which is why the callers test for emptiness separately.
bool all_digits(const QString& text) {
    for (const QChar ch : text) {
        if (ch < u'0' || ch > u'9') {
            return false;
        }
    }
    return true;
}

// " and {n} more" for the items beyond the first `shown`, or empty.
QString more_text(qsizetype count, qsizetype shown) {
    // With 12 items and 10 shown this gives " and 2 more"; with 10 or fewer it gives empty text.
    return count > shown ? QStringLiteral(" and %1 more").arg(count - shown) : QString();
}

// "{first items joined by ", "}{more}".
QString listed(const QStringList& items, qsizetype shown) {
    return items.mid(0, shown).join(QStringLiteral(", ")) + more_text(items.size(), shown);
}

// The rows (counted from 1) noted under one problem, each once, ascending.
class RowGroup {
public:
    void note(int row) {
        // Compares with the last noted row alone, which is enough because validate_rows goes
        // through the rows in ascending order. A row with both a negative cost and a negative
        // price is noted once.
        if (m_rows.isEmpty() || m_rows.last() != row) {
            m_rows.append(row);
        }
    }
    bool is_empty() const { return m_rows.isEmpty(); }
    // The message with its row list put in place of %1.
    QString message(const QString& pattern) const {
        QStringList numbers;
        for (int row : m_rows) {
            // Rows are stored counted from 0 and shown counted from 1.
            numbers.append(QString::number(row + 1));
        }
        return pattern.arg(listed(numbers, MAX_LISTED_ROWS));
    }

private:
    QList<int> m_rows;
};

// The text before the first comma of a barcode cell, trimmed (the grid's primary barcode).
using Groups = QList<QPair<QString, QList<int>>>;

// Rows grouped by a key (rows with an empty key left out), keys in the order of their first row;
// only the keys held by more than one row.
Groups duplicate_groups(const std::vector<ProductRowData>& rows,
                        const std::function<QString(const ProductRowData&)>& key_of) {
    Groups groups;
    // Maps a key to its index in `groups`, which keeps the keys in order of first appearance, as
    // the hash itself has no order. Keys A, B, A give the groups A {0, 2} and B {1}, and only A is
    // returned.
    QHash<QString, qsizetype> slot_of;
    for (size_t position = 0; position < rows.size(); ++position) {
        const QString key = key_of(rows[position]);
        if (key.isEmpty()) {
            continue;
        }
        const auto found = slot_of.constFind(key);
        if (found == slot_of.constEnd()) {
            slot_of.insert(key, groups.size());
            groups.append({key, {static_cast<int>(position)}});
        } else {
            groups[*found].second.append(static_cast<int>(position));
        }
    }
    Groups duplicates;
    for (const auto& group : groups) {
        if (group.second.size() > 1) {
            duplicates.append(group);
        }
    }
    return duplicates;
}

// The duplicate check of one matching field.
struct DuplicateCheck {
    int column;
    QString what; // "barcodes", "codes", ...
    std::function<QString(const ProductRowData&)> key_of;
};

// Chooses the column, the word for the message and the key function for one field name, ignoring
// case and outer spaces. An empty name means barcode.
std::optional<DuplicateCheck> duplicate_check_for(const QString& comparation_value) {
    const QString field = comparation_value.trimmed().toLower();
    if (field.isEmpty() || field == QLatin1String("barcode")) {
        return DuplicateCheck{COL_BARCODE, QStringLiteral("barcodes"),
                              [](const ProductRowData& row) { return primary_barcode_of_cell(row.barcode); }};
    }
    if (field == QLatin1String("code")) {
        // Codes are compared exactly after trimming, while names and articuls below are also
        // lowercased, so "Milk " and "milk" count as the same name.
        return DuplicateCheck{COL_CODE, QStringLiteral("codes"),
                              [](const ProductRowData& row) { return row.code.trimmed(); }};
    }
    if (field == QLatin1String("name")) {
        return DuplicateCheck{COL_NAME, QStringLiteral("names"),
                              [](const ProductRowData& row) { return row.name.trimmed().toLower(); }};
    }
    if (field == QLatin1String("articul")) {
        return DuplicateCheck{COL_ARTICUL, QStringLiteral("articuls"),
                              [](const ProductRowData& row) { return row.articul.trimmed().toLower(); }};
    }
    return std::nullopt; // "Default" and anything else: no duplicate check
}

void check_duplicates(const std::vector<ProductRowData>& rows, const QString& comparation_value,
                      ValidationOutcome& outcome) {
    const std::optional<DuplicateCheck> check = duplicate_check_for(comparation_value);
    if (!check) {
        return;
    }
    const Groups duplicates = duplicate_groups(rows, check->key_of);
    if (duplicates.isEmpty()) {
        return;
    }
    QStringList values;
    for (const auto& [value, positions] : duplicates) {
        values.append(value);
        // Duplicate barcodes are not highlighted here. Their groups are handed over whole in
        // duplicate_barcodes, and the other fields get a highlight on every row of each group.
        if (check->column != COL_BARCODE) {
            for (int position : positions) {
                outcome.highlights.push_back({position, check->column, PROBLEM_COLOR});
            }
        }
    }
    if (check->column == COL_BARCODE) {
        outcome.duplicate_barcodes = duplicates;
    }
    // Both values go into a single arg call, so a "%1" or "%2" inside a grid value is not replaced
    // in turn.
    outcome.message = QStringLiteral("Duplicate %1 found: %2. Resolve before upload.")
                          .arg(check->what, listed(values, MAX_LISTED_DUPLICATES));
}

} // namespace

// Row numbers in the outcome are positions in `rows`, so they match the grid only if `rows` holds
// all its rows in grid order.
ValidationOutcome validate_rows(const std::vector<ProductRowData>& rows, const GridSettings& settings,
                                const QString& comparation_value) {
    ValidationOutcome outcome;
    RowGroup without_barcode;
    RowGroup negative;
    RowGroup bad_code;
    RowGroup bad_icps;
    // Notes the row for the message and highlights the cell in one step, so the two cannot drift
    // apart. A row with two bad cells gets two highlights but a single mention.
    auto flag = [&outcome](RowGroup& group, int row, int column, const QString& color) {
        group.note(row);
        outcome.highlights.push_back({row, column, color});
    };
    for (size_t position = 0; position < rows.size(); ++position) {
        const ProductRowData& record = rows[position];
        const int row = static_cast<int>(position);
        if (record.barcode.trimmed().isEmpty()) {
            flag(without_barcode, row, COL_BARCODE, MISSING_BARCODE_COLOR);
        }
        // Cost and price are tested after rounding with the grid's settings, so a tiny negative
        // that rounds to zero passes: -0.001 at two decimals is not below 0. The quantity is
        // tested as it stands.
        const std::pair<int, double> numbers[] = {
            {COL_QTY, record.quantity},
            {COL_COST, round_cost_price(record.cost, settings)},
            {COL_PRICE, round_cost_price(record.price, settings)},
        };
        for (const auto& [column, value] : numbers) {
            if (value < 0) {
                flag(negative, row, column, PROBLEM_COLOR);
            }
        }
        const QString code = record.code.trimmed();
        // A code is optional, so an empty cell passes; "12A" or "-12" is flagged.
        if (!code.isEmpty() && !all_digits(code)) {
            flag(bad_code, row, COL_CODE, PROBLEM_COLOR);
        }
        const QString icps = record.icps.trimmed();
        // This cell may be empty too, but a filled one needs exactly 17 digits: 16 digits fail,
        // and so do 17 characters with a letter among them.
        if (!icps.isEmpty() && (!all_digits(icps) || icps.size() != 17)) {
            flag(bad_icps, row, COL_ICPS, PROBLEM_COLOR);
        }
    }

    QStringList messages;
    if (!without_barcode.is_empty()) {
        messages.append(without_barcode.message(
            QStringLiteral("Rows without barcode: %1.\nPlease fix highlighted cells.")));
    }
    if (!negative.is_empty()) {
        messages.append(
            negative.message(QStringLiteral("Rows with negative numeric values (qty/cost/price): %1.")));
    }
    if (!bad_code.is_empty()) {
        messages.append(bad_code.message(QStringLiteral("Rows with non-integer codes: %1.")));
    }
    if (!bad_icps.is_empty()) {
        messages.append(bad_icps.message(QStringLiteral("Rows with invalid ICPS (must be 17 digits): %1.")));
    }
    // Cell problems end the check here, so duplicates are reported only once every row is sound by
    // itself. The messages are joined one per line, in a fixed order.
    if (!messages.isEmpty()) {
        outcome.message = messages.join(QLatin1Char('\n'));
        return outcome;
    }
    // Leaves the outcome untouched when the field has no duplicate check or no value repeats, so
    // the message stays empty.
    check_duplicates(rows, comparation_value, outcome);
    return outcome;
}

} // namespace taldor
