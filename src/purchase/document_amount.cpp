/*
 * Finds out whether a batch of operations reached a purchase document although its answer was
 * lost, by comparing the document's amount before and after. read_document_amount supplies such an
 * amount, and a failed read becomes an empty one. judge_lost_batch then tests the change against
 * the batch sum within a rounding tolerance and answers Unknown wherever the amounts cannot
 * decide.
 */
#include "purchase/document_amount.h"

#include "purchase/service_json.h"
#include "service/api_client.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace taldor {

namespace {

// The service may round every operation's amount and the total to the cent.
double amount_tolerance(qsizetype operations, double amount) {
    // Three operations and an amount of 1000 give 0.04 + 0.000001; the second part covers
    // floating-point error in large amounts.
    return 0.01 * static_cast<double>(operations + 1) + 1e-9 * std::abs(amount);
}

} // namespace

std::optional<double> read_document_amount(ApiClient& api, qint64 document_id) {
    nlohmann::ordered_json filter = nlohmann::ordered_json::object();
    filter["ids"] = nlohmann::ordered_json::array({document_id});
    filter["limit"] = 1;
    try {
        const nlohmann::json answer = api.post_json("/v1/DocPurchase/Get", filter);
        const nlohmann::json* documents = usable_result(answer);
        if (documents == nullptr || !documents->is_array()) {
            return std::nullopt;
        }
        for (const nlohmann::json& document : *documents) {
            const nlohmann::json* id = present_member(document, "id");
            if (id != nullptr && json_integer(*id) == document_id) {
                const nlohmann::json* amount = present_member(document, "amount");
                return amount != nullptr ? json_number(*amount) : std::nullopt;
            }
        }
    } catch (const std::exception&) {
        // the caller treats an unknown amount as "cannot tell"
    }
    return std::nullopt;
}

BatchFate judge_lost_batch(std::optional<double> before, std::optional<double> after, double batch_sum,
                           qsizetype operations) {
    if (!before || !after || !std::isfinite(batch_sum)) {
        return BatchFate::Unknown;
    }
    const double tolerance = amount_tolerance(operations, std::max(std::abs(*before), std::abs(*after)));
    // A sum this small cannot tell the two outcomes apart: with tolerance 0.04 and sum 0.05, a
    // change of 0.03 would match both tests below.
    if (std::abs(batch_sum) <= 2.0 * tolerance) {
        return BatchFate::Unknown;
    }
    const double change = *after - *before;
    if (std::abs(change - batch_sum) <= tolerance) {
        return BatchFate::InDocument;
    }
    if (std::abs(change) <= tolerance) {
        return BatchFate::NotThere;
    }
    return BatchFate::Unknown;
}

} // namespace taldor
