#pragma once

#include "service/api_client.h"
#include "support/fake_time.h"
#include "support/kolvex_journal.h"
#include "support/kolvex_local.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>

namespace taldor::testing {

// A client of a running kolvex-local whose rate-limit and retry waits take no real time.
struct ServiceClient {
    explicit ServiceClient(const KolvexLocal& service) : api(service.base_url(), QVariant(), time.timing()) {}

    FakeTime time;
    ApiClient api;
};

// kolvex-local with the demo shop, for one test class.
inline std::unique_ptr<KolvexLocal> start_demo_service() {
    KolvexLocalOptions options;
    options.demo = true;
    return std::make_unique<KolvexLocal>(options);
}

// Scripts the service's next answer to `path`.
inline void answer_next(const KolvexLocal& service, const char* path, const nlohmann::json& body) {
    service.add_fault({{"path", path}, {"body", body}});
}

inline nlohmann::json parsed(const QByteArray& text) {
    return nlohmann::json::parse(text.constData());
}

inline constexpr const char* OPERATIONS_PATH = "/v1/PurchaseOperation/Add";

// The rows first, first + 1, ... (count of them).
inline QList<int> row_range(int first, int count) {
    QList<int> list;
    for (int row = first; row < first + count; ++row) {
        list.append(row);
    }
    return list;
}

inline nlohmann::json ok_answer(const nlohmann::json& result) {
    return {{"ok", true}, {"result", result}};
}

} // namespace taldor::testing
