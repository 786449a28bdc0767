// The grid's side of the row dictionary (row_dict.h): thin calls on the model's rows.
#include "product_table.h"
#include "product_table/row_dict.h"

#include <nlohmann/json.hpp>

namespace taldor {

ProductRowData ProductTable::_row_from_dict(const nlohmann::ordered_json& record) const {
    return row_from_dict(record, grid_settings());
}

nlohmann::ordered_json ProductTable::row_to_dict(int row) const {
    // A row number outside the grid gives an empty JSON object instead of reaching the model.
    if (!_is_row(row)) {
        return nlohmann::ordered_json::object();
    }
    // The namespace has to be spelled out: inside the class the plain name finds this member
    // function, which hides the free function that does the conversion.
    return taldor::row_to_dict(m_model->row_data(row));
}

std::vector<nlohmann::ordered_json> ProductTable::rows_as_dicts() const {
    std::vector<nlohmann::ordered_json> rows;
    rows.reserve(m_model->rows().size());
    for (const ProductRowData& row : m_model->rows()) {
        rows.push_back(taldor::row_to_dict(row));
    }
    return rows;
}

nlohmann::ordered_json ProductTable::to_json_list() const {
    return rows_to_json_list(m_model->rows());
}

} // namespace taldor
