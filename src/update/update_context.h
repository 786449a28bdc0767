#pragma once

#include "update/latest_version.h"
#include "update/update_client.h"
#include "update/update_settings.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace taldor::update {

// Everything an update check works with besides the configuration: the client, the process's
// environment and places, and what to do once an update has been started.
struct UpdateCheckContext {
    UpdateComponent component;
    UpdateEnvironment environment;
    QString home_dir;           // ~/.taldor lives here
    QString install_dir;        // the folder of the running program
    QString current_version;    // the running program's version
    QString shipped_root_path;  // the trusted root shipped with the program (may be missing)
    QByteArray embedded_root;   // the trusted root held in the program, used when none is shipped
    QString builtin_base_url;   // the maker's update repository
    FetchText fetch_text;       // the plain GET of the repository's targets.json
    std::function<void()> quit; // ends the program after an update has been started
};

// The [updates] settings of config.ini.
struct UpdatesConfig {
    QString base_url;
    QString force = QStringLiteral("0");
};

// The settings the client is created with for a repository at `base_url`.
UpdateClientSettings update_client_settings(const UpdateCheckContext& context, const QString& base_url);

// Creates the client: first, when TUFUP_RESET is true, deletes its local folder, then creates
// the folders and puts the trusted root in place (failures of those steps are ignored: the
// client reports them). Throws what the component's factory throws.
std::unique_ptr<UpdateClient> create_update_client(const UpdateCheckContext& context,
                                                   const QString& base_url);

} // namespace taldor::update
