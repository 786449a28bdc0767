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

} // namespace taldor::testing
