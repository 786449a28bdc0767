#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace taldor {

struct IniEntry {
    QString key; // lower case
    QString value;
    bool operator==(const IniEntry&) const = default;
};

struct IniSection {
    QString name;
    QList<IniEntry> entries;
    bool operator==(const IniSection&) const = default;
};

// A line of an INI text that cannot be read; `line` counts from 1.
class IniParseError : public std::runtime_error {
public:
    IniParseError(int line, const QString& reason);
    int line() const { return m_line; }
    QString reason() const { return m_reason; }

private:
    int m_line;
    QString m_reason;
};

// The content of an INI file: sections and their keys in file order, key names in lower case,
// values as text with surrounding blanks removed. Section names are matched exactly, key names
// without regard to case. Comments and hand formatting are not kept.
class IniDocument {
public:
    // Reads UTF-8 INI text (a leading byte-order mark is skipped; LF or CR LF line ends).
    // Throws IniParseError when the text cannot be taken as a whole, because writing back a
    // half-understood file would lose what the program did not understand:
    //   - bytes that are not UTF-8;
    //   - a line that is neither blank, a comment ("#" or ";" first), a section header "[name]"
    //     nor "key = value" (":" also separates, whichever comes first);
    //   - a key before the first section header, an empty key or section name;
    //   - a section or, within one section, a key (in any case) given twice.
    static IniDocument parse(const QByteArray& utf8);

    // The text as written: per section its header line, one "key = value" line per key and
    // one empty line, with the platform's line ends.
    QByteArray to_bytes() const;

    const QList<IniSection>& sections() const { return m_sections; }
    QStringList section_names() const;
    bool has_section(const QString& section) const;
    // The keys of `section` in order; empty when the section is missing.
    QStringList keys(const QString& section) const;
    bool has_key(const QString& section, const QString& key) const;
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString value_or(const QString& section, const QString& key, const QString& fallback) const;

    // Adds an empty section at the end when it is missing.
    void add_section(const QString& section);
    // Sets a key, adding a missing section at the end of the document and a missing key at the
    // end of its section. Line breaks inside `value` become blanks so that the file stays
    // readable line by line.
    void set_value(const QString& section, const QString& key, const QString& value);

    bool operator==(const IniDocument&) const = default;

private:
    IniSection* find_section(const QString& section);
    const IniSection* find_section(const QString& section) const;

    QList<IniSection> m_sections;
};

// "\r\n" on Windows, "\n" elsewhere.
QByteArray platform_line_end();

} // namespace taldor
