#pragma once

#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <vector>

namespace taldor {

class ApiClient;

// Extended item entries of many items ("/v1/Item/GetExt" with `ids`), asked for 200 IDs at a
// time, one request after another. Entries of the batches that succeeded come back in request
// order; a batch whose request fails is left out. Never fails and touches no widget, so it may
// run on a worker thread (the caller provides the busy dialog).
std::vector<nlohmann::json> fetch_items_ext(ApiClient& api, const std::vector<qint64>& ids);

} // namespace taldor
