#pragma once

#include <QString>

namespace taldor::update {

// A flag read from text: "1", "yes" or "true", blanks around and letter case ignored.
bool flag_is_true(const QString& text);

// The environment variables that steer the update check.
struct UpdateEnvironment {
    QString base_url;     // TUFUP_BASE_URL
    QString force_update; // TUFUP_FORCE_UPDATE
    QString reset;        // TUFUP_RESET
};

// The variables as the process has them now.
UpdateEnvironment read_update_environment();

// The update repository's address: the environment's when it is not blank, else the configured
// one when it is not blank, else the built-in one (each trimmed).
QString updates_base_url(const QString& environment_value, const QString& configured_value,
                         const QString& builtin_default);

// Where the repository keeps its files, under a base address with its trailing slashes removed.
struct RepositoryLayout {
    QString metadata_url;     // "{base}/metadata/"
    QString targets_url;      // "{base}/targets/"
    QString targets_json_url; // "{base}/metadata/targets.json"
};
RepositoryLayout repository_layout(const QString& base_url);

} // namespace taldor::update
