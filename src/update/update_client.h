#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace taldor::update {

// What a check of the repository says about an available update; either part may be missing.
struct UpdateDescription {
    std::optional<bool> available;
    std::optional<QString> latest_version;
};

// One entry of the trusted targets metadata. Archives are named "{name}-{version}.tar.gz".
struct TargetEntry {
    QString name; // the application the target belongs to, "taldor"

    QString version;
    bool is_archive = false;
};

// Everything the update client is created with.
struct UpdateClientSettings {
    QString app_name;
    QString install_dir;
    QString current_version;
    QString metadata_dir;
    QString target_dir;
    QString metadata_base_url;
    QString target_base_url;
    bool refresh_required = true; // never decide on stale local metadata
};

// The update client as the checks use it: it holds and verifies the trusted metadata, and
// downloads, verifies and installs a new version.
class UpdateClient {
public:
    virtual ~UpdateClient() = default;
    // Refreshes the metadata; nothing when there is nothing to offer. Throws std::exception.
    virtual std::optional<UpdateDescription> check() = 0;
    // The entries of the trusted targets metadata; may throw.
    virtual QList<TargetEntry> trusted_target_entries() const = 0;
    // The application name of the running version's archive (compared with TargetEntry::name);
    // empty when unknown.
    virtual QString current_archive_name() const = 0;
    // Downloads through the verified path and starts the installation; asks nothing and never
    // empties the install folder. Throws on failure.
    virtual void download_and_install(const UpdateDescription& update) = 0;
};

// Creates a client; throws std::exception when it cannot.
using UpdateClientFactory = std::function<std::unique_ptr<UpdateClient>(const UpdateClientSettings&)>;

// The update client the program is built with. Unavailable when `unavailable_error` is set or
// there is no factory.
struct UpdateComponent {
    UpdateClientFactory factory;
    QString unavailable_error; // empty = available
};

// Why the component cannot be used; empty when it can.
QString component_unavailable_error(const UpdateComponent& component);

} // namespace taldor::update
