#pragma once

#include "app/ini_document.h"

#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

namespace taldor {

// The configuration dictionary: the content of config.ini, section to key to text.
using ConfigDict = IniDocument;

// config.ini could not be read, parsed or written. Its message names the file and the cause,
// in lower case so that it reads well inside a sentence ("Не удалось сохранить настройки: …").
class ConfigError : public std::runtime_error {
public:
    enum class Kind { Read, Parse, Write };

    ConfigError(Kind kind, const QString& path, const QString& reason);
    Kind kind() const { return m_kind; }
    QString path() const { return m_path; }
    QString reason() const { return m_reason; }
    QString message() const;

    // For a failed write: what the program would have written (the file itself is unchanged).
    std::optional<ConfigDict> unsaved;

private:
    Kind m_kind;
    QString m_path;
    QString m_reason;
};

// The content of a new file at `config_path`: five sections, every key with its created value.
ConfigDict default_config(const QString& config_path);

// Adds the sections and keys that the loader adds to an existing file; returns whether anything
// was added. A key that is present, even empty, is never touched. A missing [defaults] gets
// its eight ID keys only; the other nine join on the next repair.
bool repair_config(IniDocument& document, const QString& config_path);

// Reads and parses the whole file. Throws ConfigError (Read, Parse).
IniDocument read_config_file(const QString& config_path);

// Replaces the file as a whole (save_file_atomically): a failure, a full disk included, leaves
// the old file byte for byte.
// Throws ConfigError (Write).
void write_config_file(const QString& config_path, const IniDocument& document);

// The rule for every writer of config.ini: read the whole file afresh, let `change` set its
// keys and write the whole file back, so keys that the writer does not know survive. A missing
// file counts as empty. A file that cannot be read or parsed is never overwritten: the
// ConfigError is thrown before anything is written.
void update_config_file(const QString& config_path, const std::function<void(IniDocument&)>& change);

// Sets every key of `values` in `document`, section by section in the order of `values`.
void merge_config_values(IniDocument& document, const IniDocument& values);

// [api] kolvex_api missing, empty, blanks only or beginning with "your-".
bool kolvex_api_unset(const ConfigDict& config);

// Creates config.ini with the defaults when it is missing, otherwise reads and repairs it;
// writes it back in either case and returns its content. Shows the "Configure API" box (no
// parent) while the service address is unset. Throws ConfigError; nothing is written when the
// file cannot be read or parsed.
ConfigDict load_or_create_config(const QString& config_path);

// The main window's load at start-up: load_or_create_config, and on failure one warning box
// naming the file and the error. A file that cannot be read or parsed leaves the program with
// the defaults in memory (and every writer refuses to replace the file); a file that cannot be
// written leaves it with the file's own values, repaired in memory.
ConfigDict load_config_or_defaults(const QString& config_path, QWidget* parent = nullptr);

} // namespace taldor
