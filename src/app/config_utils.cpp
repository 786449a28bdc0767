/*
 * Loads, repairs and saves the configuration file and reports failures as ConfigError with the
 * kind, the path and the cause. A load passes through read_config_file, repair_config and
 * write_config_file, so it rewrites the file even when nothing was missing. Changes to single
 * values go through update_config_file, which starts from what is on disk at that moment.
 * load_config_or_defaults sits on top and turns an error into a warning box and a configuration to
 * work with.
 */
#include "config_utils.h"

#include "app/config_schema.h"
#include "common/safe_save.h"
#include "common/ui_prompts.h"
#include "service/service_address.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace taldor {

namespace {

// The path is made absolute so that a relative config_path still tells the user which file is
// meant.
QString shown_path(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The two-argument arg() replaces both marks in one pass, so a "%2" that happens to stand in the
// path is left as it is.
QString kind_message(ConfigError::Kind kind, const QString& path, const QString& reason) {
    switch (kind) {
    case ConfigError::Kind::Read:
        return QStringLiteral("не удалось прочитать файл %1: %2").arg(path, reason);
    case ConfigError::Kind::Parse:
        return QStringLiteral("файл %1 повреждён, %2").arg(path, reason);
    case ConfigError::Kind::Write:
        return QStringLiteral("не удалось записать файл %1: %2").arg(path, reason);
    }
    // The switch covers each Kind; this return only serves a value outside the enumeration.
    return reason;
}

} // namespace

// toStdString encodes the message as UTF-8, and message() decodes what() the same way, so the two
// must change together.
ConfigError::ConfigError(Kind kind, const QString& path, const QString& reason)
    : std::runtime_error(kind_message(kind, shown_path(path), reason).toStdString()), m_kind(kind),
      m_path(shown_path(path)), m_reason(reason) {}

QString ConfigError::message() const {
    return QString::fromUtf8(what());
}

ConfigDict default_config(const QString& config_path) {
    IniDocument document;
    for (const ConfigKeySpec& spec : config_schema(config_path)) {
        document.set_value(spec.section, spec.key, spec.created);
    }
    return document;
}

bool repair_config(IniDocument& document, const QString& config_path) {
    const QList<ConfigKeySpec> schema = config_schema(config_path);
    bool changed = false;
    for (const QString& section : config_section_order()) {
        // Taken before the inner loop, because the first set_value creates the section. If it were
        // tested for each key, a missing [defaults] would get group_id and then count as present,
        // so unit_id and the other WhenSectionMissing keys would be skipped.
        const bool section_present = document.has_section(section);
        for (const ConfigKeySpec& spec : schema) {
            if (spec.section != section || document.has_key(section, spec.key)) {
                continue;
            }
            const bool wanted = spec.repair == RepairRule::Always ||
                                (spec.repair == RepairRule::WhenSectionMissing && !section_present) ||
                                (spec.repair == RepairRule::WhenSectionPresent && section_present);
            if (wanted) {
                document.set_value(section, spec.key, spec.created);
                changed = true;
            }
        }
    }
    return changed;
}

IniDocument read_config_file(const QString& config_path) {
    QFile file(config_path);
    // Checked before opening so that the message says plainly that the path is a folder.
    if (QFileInfo(config_path).isDir()) {
        throw ConfigError(ConfigError::Kind::Read, config_path, QStringLiteral("это папка, а не файл"));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw ConfigError(ConfigError::Kind::Read, config_path, file.errorString());
    }
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before a failure and does not report the error itself. Without
    // this check a partly read file could be parsed and later written back over the full one.
    if (file.error() != QFileDevice::NoError) {
        throw ConfigError(ConfigError::Kind::Read, config_path, file.errorString());
    }
    try {
        return IniDocument::parse(bytes);
    } catch (const IniParseError& error) {
        throw ConfigError(ConfigError::Kind::Parse, config_path, QString::fromUtf8(error.what()));
    }
}

void write_config_file(const QString& config_path, const IniDocument& document) {
    // save_file_atomically reports a failure through its returned text; an empty text means
    // success.
    const QString error = save_file_atomically(config_path, document.to_bytes());
    if (!error.isEmpty()) {
        throw ConfigError(ConfigError::Kind::Write, config_path, error);
    }
}

void update_config_file(const QString& config_path, const std::function<void(IniDocument&)>& change) {
    IniDocument document;
    if (QFileInfo::exists(config_path)) {
        document = read_config_file(config_path);
    }
    // Nothing has been written yet, so an exception thrown by `change` leaves the file as it was.
    change(document);
    write_config_file(config_path, document);
}

// A key already present keeps its position and takes the new value, while a new key goes to the
// end of its section. A section without entries is still created.
void merge_config_values(IniDocument& document, const IniDocument& values) {
    for (const IniSection& section : values.sections()) {
        document.add_section(section.name);
        for (const IniEntry& entry : section.entries) {
            document.set_value(section.name, entry.key, entry.value);
        }
    }
}

bool kolvex_api_unset(const ConfigDict& config) {
    return service_address_unset(
        config.value_or(QStringLiteral("api"), QStringLiteral("kolvex_api"), QString()));
}

ConfigDict load_or_create_config(const QString& config_path) {
    const QString path = QFileInfo(config_path).absoluteFilePath();
    IniDocument document;
    if (QFileInfo::exists(path)) {
        document = read_config_file(path);
        // The result is not needed, since the document is written back whether or not a key was
        // added.
        repair_config(document, path);
    } else {
        document = default_config(path);
    }
    try {
        write_config_file(path, document);
    } catch (ConfigError& error) {
        // The exception is caught by non-const reference so that the document can be attached to
        // it. The bare throw passes on the same object, and load_config_or_defaults finds
        // `unsaved` set.
        error.unsaved = document;
        throw;
    }
    if (kolvex_api_unset(document)) {
        prompts::information(nullptr, QStringLiteral("Configure API"),
                             QStringLiteral("Please set api.kolvex_api in %1.").arg(shown_path(path)));
    }
    return document;
}

ConfigDict load_config_or_defaults(const QString& config_path, QWidget* parent) {
    try {
        return load_or_create_config(config_path);
    } catch (const ConfigError& error) {
        const QString title = QStringLiteral("Конфигурация");
        // Only a failed write has a document to offer, because by then the file was read and
        // repaired or the defaults were built. Read and Parse errors carry none and go on to the
        // defaults below.
        if (error.kind() == ConfigError::Kind::Write && error.unsaved) {
            prompts::warning(parent, title,
                             QStringLiteral("Не удалось сохранить настройки: %1.\nПрограмма работает с "
                                            "настройками из файла, но изменения могут не сохраниться.")
                                 .arg(error.message()));
            return *error.unsaved;
        }
        prompts::warning(parent, title,
                         QStringLiteral("Не удалось загрузить настройки: %1.\nПрограмма работает с "
                                        "настройками по умолчанию; файл не будет перезаписан.")
                             .arg(error.message()));
        return default_config(config_path);
    }
}

} // namespace taldor
