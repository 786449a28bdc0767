// Turning one row into one row per colour x size combination.
#include "product_table.h"

namespace taldor {

namespace {

// Trimmed, empty texts dropped, each text kept at its first occurrence (exact comparison).
QStringList distinct_options(const QStringList& values) {
    QStringList options;
    for (const QString& value : values) {
        const QString text = value.trimmed();
        if (!text.isEmpty() && !options.contains(text)) {
            options.append(text);
        }
    }
    return options;
}

} // namespace

void ProductTable::_create_variations(int row, const QStringList& colors, const QStringList& sizes) {
    if (!_is_row(row)) {
        return;
    }
    const ProductRowData& source = m_model->row_data(row);
    QStringList color_options = distinct_options(colors);
    QStringList size_options = distinct_options(sizes);
    if (color_options.isEmpty()) {
        color_options.append(source.color);
    }
    if (size_options.isEmpty()) {
        size_options.append(source.size);
    }

    std::vector<std::pair<QString, QString>> combinations;
    for (const QString& color : color_options) {
        for (const QString& size : size_options) {
            combinations.emplace_back(color, size);
        }
    }

    // The source row keeps the first combination.
    set_text(row, COL_COLOR, combinations.front().first);
    set_text(row, COL_SIZE, combinations.front().second);

    const ProductRowData template_row = m_model->row_data(row).clone();
    int insert_at = row + 1;
    for (size_t i = 1; i < combinations.size(); ++i) {
        ProductRowData copy = template_row.clone();
        copy.color = combinations[i].first;
        copy.size = combinations[i].second;
        _initialize_amount_fields(copy);
        const int at = m_model->append_row(std::move(copy), insert_at);
        _ensure_actions_widget(at);
        ++insert_at;
    }
    _emit_totals();
}

} // namespace taldor
