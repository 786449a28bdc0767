#pragma once

#include "../service/json_output.h"
#include "service/api_client.h"
#include "support/fake_time.h"
#include "support/kolvex_local.h"

#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

// JSON values as columns of data-driven test rows.
Q_DECLARE_METATYPE(nlohmann::json)

namespace taldor::testing {

// A kolvex-local for a test class and the program's own client talking to it, on a fake clock
// so the client's half-second spacing costs nothing.
struct KolvexFixture {
    std::unique_ptr<KolvexLocal> service;
    FakeTime time;
    std::unique_ptr<ApiClient> client;

    bool start(const KolvexLocalOptions& options = {}) {
        service = std::make_unique<KolvexLocal>(options);
        if (!service->is_running()) {
            return false;
        }
        client = std::make_unique<ApiClient>(service->base_url(), QVariant(), time.timing());
        return true;
    }

    nlohmann::json post(const std::string& path,
                        const nlohmann::ordered_json& body = nlohmann::ordered_json::object()) {
        return client->post_json(path, body);
    }

    // The `result` of a request that must succeed.
    nlohmann::json result_of(const std::string& path,
                             const nlohmann::ordered_json& body = nlohmann::ordered_json::object()) {
        const nlohmann::json answer = post(path, body);
        if (!answer.is_object() || answer.value("ok", false) != true) {
            throw std::runtime_error(path + " failed: " + answer.dump());
        }
        return answer["result"];
    }
};

} // namespace taldor::testing
