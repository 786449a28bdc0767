/*
 * Gathers the update settings as raw text and derives the repository's addresses from them. The
 * strings are interpreted after reading: flag_is_true judges a flag, updates_base_url picks the
 * address, and repository_layout expands an address into the places of the files.
 */
#include "update/update_settings.h"

namespace taldor::update {

bool flag_is_true(const QString& text) {
    const QString value = text.trimmed().toLower();
    // Other text, such as "on" or an empty string, is false.
    return value == QLatin1String("1") || value == QLatin1String("yes") || value == QLatin1String("true");
}

UpdateEnvironment read_update_environment() {
    UpdateEnvironment environment;
    // An unset variable gives a null string, which counts as blank further on, just like an empty
    // one.
    environment.base_url = qEnvironmentVariable("TUFUP_BASE_URL");
    environment.force_update = qEnvironmentVariable("TUFUP_FORCE_UPDATE");
    environment.reset = qEnvironmentVariable("TUFUP_RESET");
    return environment;
}

QString updates_base_url(const QString& environment_value, const QString& configured_value,
                         const QString& builtin_default) {
    for (const QString& candidate : {environment_value, configured_value}) {
        const QString trimmed = candidate.trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    // Empty when all three are blank, so the caller has to check before using it.
    return builtin_default.trimmed();
}

RepositoryLayout repository_layout(const QString& base_url) {
    QString base = base_url;
    // Several trailing slashes go as well: "host/updates//" gives "host/updates/metadata/".
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    RepositoryLayout layout;
    layout.metadata_url = base + QStringLiteral("/metadata/");
    layout.targets_url = base + QStringLiteral("/targets/");
    layout.targets_json_url = layout.metadata_url + QStringLiteral("targets.json");
    return layout;
}

} // namespace taldor::update
