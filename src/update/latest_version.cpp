/*
 * Picks the newest version known to the repository by gathering candidate version strings and
 * sorting them. The client's own target entries are asked first, and the downloaded targets.json
 * is read only when they give an empty list. Both gathering helpers turn a std::exception into an
 * empty list, so a failed source looks the same to the caller as one without versions.
 */
#include "update/latest_version.h"

#include "common/json_nesting.h"
#include "common/logging.h"
#include "update/update_settings.h"
#include "update/versions.h"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace taldor::update {

namespace {

QStringList versions_from_trusted_entries(const UpdateClient& client) {
    QStringList versions;
    try {
        const QString archive_name = client.current_archive_name();
        for (const TargetEntry& entry : client.trusted_target_entries()) {
            // An empty archive name switches the name filter off, so every full archive then
            // counts.
            if (entry.is_archive && (archive_name.isEmpty() || entry.name == archive_name)) {
                versions.append(entry.version);
            }
        }
    } catch (const std::exception&) {
        // Versions gathered before the exception are dropped, so the fallback runs instead of a
        // choice from a partial list.
        return {};
    }
    return versions;
}

QStringList versions_from_targets_json(const QString& base_url, const FetchText& fetch_text) {
    QStringList versions;
    try {
        const QByteArray body = fetch_text(repository_layout(base_url).targets_json_url);
        if (const std::string too_deep = json_nesting_error(std::string_view(body.constData(), body.size()));
            !too_deep.empty()) {
            throw std::runtime_error(too_deep);
        }
        const nlohmann::json document =
            nlohmann::json::parse(body.constData(), body.constData() + body.size());
        const nlohmann::json& targets = document.at("signed").at("targets");
        // items() on an array would yield the indexes "0", "1" and so on as names, so anything but
        // an object is refused here.
        if (!targets.is_object()) {
            throw std::runtime_error("signed.targets is not an object");
        }
        for (const auto& [name, value] : targets.items()) {
            (void)value;
            const QString version = extract_version_from_target_name(QString::fromStdString(name));
            if (!version.isEmpty()) {
                versions.append(version);
            }
        }
    } catch (const std::exception& error) {
        log().warning(
            QStringLiteral("Не удалось получить targets.json: %1").arg(QString::fromUtf8(error.what())));
        return {};
    }
    return versions;
}

} // namespace

std::optional<QString> detect_latest_version_from_targets(const UpdateClient& client, const QString& base_url,
                                                          const FetchText& fetch_text) {
    QStringList versions = versions_from_trusted_entries(client);
    if (versions.isEmpty()) {
        versions = versions_from_targets_json(base_url, fetch_text);
    }
    if (versions.isEmpty()) {
        return std::nullopt;
    }
    // Comparing tuples avoids text order, in which "1.10" comes before "1.9"; among versions that
    // compare equal, the one gathered last is returned.
    std::stable_sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) {
        return compare_versions(version_to_tuple(a), version_to_tuple(b)) < 0;
    });
    return versions.last();
}

} // namespace taldor::update
