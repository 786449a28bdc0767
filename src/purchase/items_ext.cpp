/*
 * Splits an ID list into batches, posts them one by one on the calling thread and gathers the
 * object entries of the answers into one flat list. The list does not tell which IDs got no entry,
 * so a caller has to match entries to items by their content and not by position.
 */
#include "purchase/items_ext.h"

#include "service/api_client.h"

#include <algorithm>

namespace taldor {

namespace {

constexpr size_t IDS_PER_REQUEST = 200;

// The entries of one answer: `result` when it is a sequence, else `items`; `ok` is not looked at.
const nlohmann::json* entries_of(const nlohmann::json& answer) {
    if (!answer.is_object()) {
        return nullptr;
    }
    // A `result` that is present but not an array does not end the search; `items` is still tried.
    for (const char* key : {"result", "items"}) {
        const auto it = answer.find(key);
        if (it != answer.end() && it->is_array()) {
            return &*it;
        }
    }
    return nullptr;
}

} // namespace

std::vector<nlohmann::json> fetch_items_ext(ApiClient& api, const std::vector<qint64>& ids) {
    std::vector<nlohmann::json> entries;
    // 450 IDs go out as [0, 200), [200, 400) and [400, 450); an empty list sends no request.
    for (size_t start = 0; start < ids.size(); start += IDS_PER_REQUEST) {
        const size_t end = std::min(ids.size(), start + IDS_PER_REQUEST);
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["ids"] =
            nlohmann::ordered_json(std::vector<qint64>(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                                       ids.begin() + static_cast<std::ptrdiff_t>(end)));
        // Declared outside the try because `batch` below points into it.
        nlohmann::json answer;
        try {
            answer = api.post_json("/v1/Item/GetExt", body);
        } catch (...) {
            continue; // this batch is left out
        }
        if (const nlohmann::json* batch = entries_of(answer)) {
            std::copy_if(batch->begin(), batch->end(), std::back_inserter(entries),
                         [](const nlohmann::json& entry) { return entry.is_object(); });
        }
    }
    return entries;
}

} // namespace taldor
