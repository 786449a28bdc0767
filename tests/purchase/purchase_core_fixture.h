#pragma once

#include "service/api_client.h"
#include "support/fake_time.h"
#include "support/kolvex_local.h"

#include <QByteArray>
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

// The paths of the journal's requests, in order.
inline QStringList journal_paths(const KolvexLocal& service) {
    QStringList paths;
    for (const nlohmann::json& entry : service.journal()) {
        paths.append(QString::fromStdString(entry.at("path").get<std::string>()));
    }
    return paths;
}

// Scripts the service's next answer to `path`.
inline void answer_next(const KolvexLocal& service, const char* path, const nlohmann::json& body) {
    service.add_fault({{"path", path}, {"body", body}});
}

inline nlohmann::json parsed(const QByteArray& text) {
    return nlohmann::json::parse(text.constData());
}

// A JSON value for comparing: text as it is, anything else as compact JSON.
inline QString shown(const nlohmann::json& value) {
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

inline nlohmann::json ok_answer(const nlohmann::json& result) {
    return {{"ok", true}, {"result", result}};
}

} // namespace taldor::testing
