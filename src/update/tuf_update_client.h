#pragma once

#include "update/tuf/fetcher.h"
#include "update/tuf/updater.h"
#include "update/update_client.h"

#include <functional>
#include <memory>
#include <optional>

namespace taldor::update {

// The update client on the program's TUF updater. Versions are published as archives named
// "{app}-{version}.tar.gz" that hold the program folder. Every check refreshes the metadata
// from the repository first; the archive is downloaded through the verified path only (cached
// when an earlier download is still there and still matches).
class TufUpdateClient : public UpdateClient {
public:
    // Installs a verified archive: unpacks it and starts the installation that finishes after
    // the program has ended. Throws on failure.
    using ArchiveInstaller = std::function<void(const QString& archive_path)>;

    // Throws when the trusted root is missing from the metadata folder.
    TufUpdateClient(UpdateClientSettings settings, std::shared_ptr<tuf::Fetcher> fetcher,
                    ArchiveInstaller install);

    std::optional<UpdateDescription> check() override;
    QList<TargetEntry> trusted_target_entries() const override;
    QString current_archive_name() const override;
    void download_and_install(const UpdateDescription& update) override;

private:
    UpdateClientSettings m_settings;
    tuf::Updater m_updater;
    ArchiveInstaller m_install;
};

// "{app}-{version}.tar.gz".
QString update_archive_name(const QString& app_name, const QString& version);
// The version of an archive of `app_name` ("taldor-0.17.0.tar.gz" → "0.17.0"); none for any other
// file name.
std::optional<QString> update_archive_version(const QString& target_name, const QString& app_name);

} // namespace taldor::update
