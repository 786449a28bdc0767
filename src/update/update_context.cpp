/*
 * Prepares the local update state and creates the client from the check's context. The folders and
 * the trusted root are put in place before the factory runs, because a client may refuse to start
 * without them, as TufUpdateClient does when root.json is missing.
 */
#include "update/update_context.h"

#include "update/local_state.h"

#include <stdexcept>

namespace taldor::update {

UpdateClientSettings update_client_settings(const UpdateCheckContext& context, const QString& base_url) {
    const LocalUpdateFolders folders = local_update_folders(context.home_dir);
    const RepositoryLayout layout = repository_layout(base_url);
    UpdateClientSettings settings;
    settings.app_name = QStringLiteral("taldor");
    settings.install_dir = context.install_dir;
    settings.current_version = context.current_version;
    settings.metadata_dir = folders.metadata_dir;
    settings.target_dir = folders.targets_dir;
    settings.metadata_base_url = layout.metadata_url;
    settings.target_base_url = layout.targets_url;
    settings.refresh_required = true;
    return settings;
}

std::unique_ptr<UpdateClient> create_update_client(const UpdateCheckContext& context,
                                                   const QString& base_url) {
    const LocalUpdateFolders folders = local_update_folders(context.home_dir);
    // The reset has to come first; later it would delete the folders and the root that the next
    // two steps put in place.
    if (flag_is_true(context.environment.reset)) {
        reset_local_update_state(folders);
    }
    ensure_local_update_folders(folders);
    install_trusted_root(folders.metadata_dir, context.shipped_root_path, context.embedded_root);
    if (!context.component.factory) {
        // Uses the component's own explanation when it has one.
        throw std::runtime_error(component_unavailable_error(context.component).toStdString());
    }
    std::unique_ptr<UpdateClient> client =
        context.component.factory(update_client_settings(context, base_url));
    // A factory may also return null without throwing; turning that into an exception means
    // callers never receive a null client.
    if (!client) {
        throw std::runtime_error("the update client was not created");
    }
    return client;
}

} // namespace taldor::update
