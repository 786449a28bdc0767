#pragma once

#include "update/embedded_root.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace taldor {

// The sections and keys of config.ini that the program creates, with their values in a new file
// and the rule by which the loader adds a key that an existing file lacks.

// The section names of config.ini.
inline const QString SECTION_API = QStringLiteral("api");
inline const QString SECTION_UPDATES = QStringLiteral("updates");
inline const QString SECTION_DEFAULTS = QStringLiteral("defaults");
inline const QString SECTION_VARIATIONS = QStringLiteral("variations");
inline const QString SECTION_PRINTING = QStringLiteral("printing");

// The maker's update repository, used when [updates] base_url is empty.
inline const QString DEFAULT_UPDATES_BASE_URL = update::builtin_update_base_url();

enum class RepairRule {
    Always,             // added whenever it is missing
    WhenSectionMissing, // only together with its whole section
    WhenSectionPresent, // only to a section the file already has
};

struct ConfigKeySpec {
    QString section;
    QString key;
    QString created; // the value a new file holds
    RepairRule repair = RepairRule::Always;
};

// The five sections in file order.
QStringList config_section_order();

// Every key of a new file in file order, with the values for a file at `config_path` (the label
// file and the output folder are absolute paths beside it).
QList<ConfigKeySpec> config_schema(const QString& config_path);

} // namespace taldor
