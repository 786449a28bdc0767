#pragma once

#include "support/kolvex_local.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace taldor::testing {

// A JSON value for comparing: text as it is, anything else as compact JSON.
inline QString shown(const nlohmann::json& value) {
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// The paths of a journal's requests, in order.
inline QStringList journal_paths(const nlohmann::json& journal) {
    QStringList paths;
    for (const nlohmann::json& entry : journal) {
        paths.append(shown(entry.at("path")));
    }
    return paths;
}

inline QStringList journal_paths(const KolvexLocal& service) {
    return journal_paths(service.journal());
}

// True when the service has answered (or dropped) every request it received: no late work
// is still to come.
inline bool all_requests_answered(const KolvexLocal& service) {
    const nlohmann::json journal = service.journal();
    for (const nlohmann::json& entry : journal) {
        if (entry.at("status").is_null()) {
            return false;
        }
    }
    return true;
}

// The operations of a purchase document in the service's state; empty when there is none.
inline nlohmann::json purchase_operations_of(const KolvexLocal& service, qint64 document_id) {
    const nlohmann::json state = service.state();
    for (const nlohmann::json& document : state.at("purchase_docs")) {
        if (document.at("id") == document_id) {
            return document.at("operations");
        }
    }
    return nlohmann::json::array();
}

} // namespace taldor::testing
