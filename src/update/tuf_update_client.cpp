/*
 * Turns the TUF updater's target list into program versions and hands a verified archive to the
 * installer callback. A check refreshes the metadata, recognises the application's archives by
 * file name and picks the highest version. Installing rebuilds the file name from that version,
 * looks it up in the trusted targets, takes the cached or downloaded file and passes its path on.
 * Reading and building archive names must therefore stay exact opposites.
 */
#include "update/tuf_update_client.h"

#include "update/versions.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

namespace taldor::update {

namespace {

const QString ARCHIVE_SUFFIX = QStringLiteral(".tar.gz");

// Goes through UTF-16 so that names outside ASCII do not depend on the platform's narrow character
// encoding.
std::filesystem::path to_path(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

// The length limits and the number of root rotations keep the defaults of UpdaterConfig.
tuf::UpdaterConfig updater_config(const UpdateClientSettings& settings) {
    tuf::UpdaterConfig config;
    config.metadata_dir = to_path(settings.metadata_dir);
    config.target_dir = to_path(settings.target_dir);
    config.metadata_base_url = settings.metadata_base_url.toStdString();
    config.target_base_url = settings.target_base_url.toStdString();
    return config;
}

} // namespace

QString update_archive_name(const QString& app_name, const QString& version) {
    return app_name + QLatin1Char('-') + version + ARCHIVE_SUFFIX;
}

std::optional<QString> update_archive_version(const QString& target_name, const QString& app_name) {
    static const QRegularExpression VERSION(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    const QString prefix = app_name + QLatin1Char('-');
    if (!target_name.startsWith(prefix) || !target_name.endsWith(ARCHIVE_SUFFIX)) {
        return std::nullopt;
    }
    // For "taldor-0.17.0.tar.gz" the prefix and the suffix take 7 characters each of 20, which
    // leaves the 6 of "0.17.0". For "taldor-extra-1.0.tar.gz" the rest is "extra-1.0", which the
    // pattern refuses, so another product with the same prefix is not taken for this one.
    const QString version =
        target_name.mid(prefix.size(), target_name.size() - prefix.size() - ARCHIVE_SUFFIX.size());
    return VERSION.match(version).hasMatch() ? std::optional<QString>(version) : std::nullopt;
}

TufUpdateClient::TufUpdateClient(UpdateClientSettings settings, std::shared_ptr<tuf::Fetcher> fetcher,
                                 ArchiveInstaller install)
    : m_settings(std::move(settings)), m_updater(updater_config(m_settings), std::move(fetcher)),
      m_install(std::move(install)) {
    const QString root = QDir(m_settings.metadata_dir).filePath(QStringLiteral("root.json"));
    if (!QFileInfo(root).isFile()) {
        throw std::runtime_error("the trusted root metadata is missing: " + root.toStdString());
    }
}

std::optional<UpdateDescription> TufUpdateClient::check() {
    m_updater.refresh();
    std::optional<QString> newest;
    for (const TargetEntry& entry : trusted_target_entries()) {
        // The strict form serves the comparison only. The version is kept as written in the file
        // name, because download_and_install rebuilds that name from it.
        if (entry.is_archive && entry.name == m_settings.app_name &&
            (!newest ||
             compare_versions(version_strict_form(entry.version), version_strict_form(*newest)) > 0)) {
            newest = entry.version;
        }
    }
    if (!newest) {
        return std::nullopt;
    }
    // The newest listed version is reported even when it is not newer than the running one; only
    // the flag differs.
    return UpdateDescription{is_newer_version(*newest, m_settings.current_version), newest};
}

QList<TargetEntry> TufUpdateClient::trusted_target_entries() const {
    QList<TargetEntry> entries;
    for (const tuf::TargetFile& target : m_updater.trusted_targets()) {
        const QString name = QString::fromStdString(target.path);
        TargetEntry entry;
        if (const std::optional<QString> version = update_archive_version(name, m_settings.app_name)) {
            entry.name = m_settings.app_name;
            entry.version = *version;
            entry.is_archive = true;
        } else {
            // Targets that are not archives of this application stay in the list under their full
            // path.
            entry.name = name;
            entry.version = extract_version_from_target_name(name);
        }
        entries.append(entry);
    }
    return entries;
}

QString TufUpdateClient::current_archive_name() const {
    // Equals the name that trusted_target_entries gives to archives, so the two can be compared.
    return m_settings.app_name;
}

void TufUpdateClient::download_and_install(const UpdateDescription& update) {
    if (!update.latest_version) {
        throw std::runtime_error("no version to install");
    }
    const std::string name = update_archive_name(m_settings.app_name, *update.latest_version).toStdString();
    // After a successful check() this uses the metadata already loaded; otherwise the updater
    // refreshes first.
    const std::optional<tuf::TargetFile> target = m_updater.get_targetinfo(name);
    if (!target) {
        throw std::runtime_error("the repository does not list " + name);
    }
    std::optional<std::filesystem::path> archive = m_updater.find_cached_target(*target);
    if (!archive) {
        archive = m_updater.download_target(*target);
    }
    m_install(QString::fromStdU16String(archive->u16string()));
}

} // namespace taldor::update
