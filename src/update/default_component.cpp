#include "update/default_component.h"

#include "update/install_helper.h"
#include "update/tuf/curl_fetcher.h"
#include "update/tuf_update_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace taldor::update {

namespace {

// Unpacks a verified archive beside the downloads and hands it to the helper that copies it over
// the program folder once this process has ended, then starts the program again.
TufUpdateClient::ArchiveInstaller archive_installer(const UpdateClientSettings& settings) {
    return [settings](const QString& archive) {
        const QString staging = QFileInfo(settings.target_dir).dir().filePath(QStringLiteral("staging"));
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        install_update_archive(archive, settings.install_dir, staging, QCoreApplication::applicationPid(),
                               QDir(settings.install_dir).filePath(program));
    };
}

} // namespace

UpdateComponent make_default_update_component() {
    UpdateComponent component;
    component.factory = [](const UpdateClientSettings& settings) -> std::unique_ptr<UpdateClient> {
        return std::make_unique<TufUpdateClient>(settings, std::make_shared<tuf::CurlFetcher>(),
                                                 archive_installer(settings));
    };
    return component;
}

} // namespace taldor::update
