/*
 * Parses INI text into ordered sections and entries, looks them up, changes them and writes them
 * back. Parsing is strict: the first bad line throws with its number and no partial document comes
 * out. Keys are stored and looked up in lower case, while section names are compared exactly.
 * Comments and blank lines are not kept, so saving a parsed file writes its sections, keys and
 * values only.
 */
#include "ini_document.h"

#include <QStringDecoder>
#include <optional>

namespace taldor {

namespace {

// Limits how much of a bad line an error message repeats: of 61 characters the first 60 are shown,
// followed by an ellipsis.
constexpr int QUOTED_LINE_LIMIT = 60;
constexpr QChar BYTE_ORDER_MARK(0xFEFF);

QString quoted_line(const QString& line) {
    const QString shown =
        line.size() > QUOTED_LINE_LIMIT ? line.left(QUOTED_LINE_LIMIT) + QStringLiteral("…") : line;
    return QStringLiteral("«") + shown + QStringLiteral("»");
}

// Lines are decoded one at a time so that an encoding error can be reported with its line number.
// The Stateless flag makes a character cut off at the end of the bytes an error, where a stateful
// decoder would wait for more input.
QString decode_line(const QByteArray& bytes, int line_number) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The decoding takes place in the conversion to QString above, so the error state means
    // something only after it.
    if (decoder.hasError()) {
        throw IniParseError(line_number, QStringLiteral("текст не в кодировке UTF-8"));
    }
    return text;
}

// Position of the first "=" or ":", or -1.
qsizetype delimiter_position(const QString& line) {
    // Whichever mark comes first splits the line. In "path = C:\labels" that is "=", and the colon
    // stays in the value; "a:b=c" gives the key a and the value b=c.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == u'=' || line.at(i) == u':') {
            return i;
        }
    }
    return -1;
}

bool is_comment(const QString& trimmed_line) {
    return trimmed_line.startsWith(u'#') || trimmed_line.startsWith(u';');
}

// The name of a section header "[name]", which may carry a comment after the closing bracket
// ("[api] ; note", "[api] # note"); none when the line is no such header.
std::optional<QString> section_name(const QString& line) {
    // Tries each closing bracket from the left until only blanks or a comment follow. In "[a]b] ;
    // x" the first bracket is followed by "b] ; x" and is passed over; the second is followed by
    // "; x", so the name is "a]b".
    for (qsizetype close = line.indexOf(u']'); close >= 0; close = line.indexOf(u']', close + 1)) {
        const QString rest = line.mid(close + 1).trimmed();
        if (rest.isEmpty() || is_comment(rest)) {
            // The opening bracket is at index 0, as parse has checked. For "[api]" close is 4 and
            // three characters are taken. Blanks inside the brackets stay part of the name, so "[
            // api ]" is a different section from "[api]".
            const QString name = line.mid(1, close - 1);
            return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        }
    }
    return std::nullopt;
}

// A line break inside a value would be read back as a line of its own, so it becomes a space. The
// pair "\r\n" is replaced first, so that it gives one space and not two.
QString single_line(const QString& value) {
    QString result = value;
    result.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    result.replace(u'\r', u' ');
    result.replace(u'\n', u' ');
    return result;
}

} // namespace

// The reason is inserted last, so a "%1" quoted in it from the file is not taken for a
// placeholder.
IniParseError::IniParseError(int line, const QString& reason)
    : std::runtime_error(QStringLiteral("строка %1: %2").arg(line).arg(reason).toStdString()), m_line(line),
      m_reason(reason) {}

// to_bytes ends its lines with this, so a saved file takes the platform's line ends whatever it
// had before; parse accepts both kinds.
QByteArray platform_line_end() {
#ifdef Q_OS_WIN
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

IniDocument IniDocument::parse(const QByteArray& utf8) {
    QByteArray bytes = utf8;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    IniDocument document;
    IniSection* current = nullptr;
    // The raw bytes can be split before decoding because the byte for "\n" does not occur inside a
    // multi-byte UTF-8 character.
    const QList<QByteArray> raw_lines = bytes.split('\n');
    for (qsizetype index = 0; index < raw_lines.size(); ++index) {
        const int line_number = static_cast<int>(index) + 1;
        QByteArray raw = raw_lines.at(index);
        if (raw.endsWith('\r')) {
            raw.chop(1);
        }
        // The decoder drops a byte-order mark at the start of a line; one after blanks goes too,
        // so that every line reads the same once the document is written back.
        QString line = decode_line(raw, line_number).trimmed();
        // Loops because removing one mark can uncover blanks or a further mark.
        while (line.startsWith(BYTE_ORDER_MARK)) {
            line = line.mid(1).trimmed();
        }
        // Only a line that begins with a comment sign is skipped. In "a = 1 ; x" the value is "1 ;
        // x", because entries cannot carry a comment after the value.
        if (line.isEmpty() || is_comment(line)) {
            continue;
        }
        if (line.startsWith(u'[')) {
            const std::optional<QString> header = section_name(line);
            if (!header) {
                throw IniParseError(line_number,
                                    QStringLiteral("неверный заголовок раздела ") + quoted_line(line));
            }
            const QString& name = *header;
            // Lookups stop at the first section with a matching name, so the content of a second
            // one could not be reached.
            if (document.has_section(name)) {
                throw IniParseError(line_number, QStringLiteral("раздел [%1] повторяется").arg(name));
            }
            document.m_sections.append(IniSection{name, {}});
            // Appending may move the list's elements, so the pointer is taken anew from the last
            // one. It stays valid for the entries that follow, because the list grows only at the
            // next header.
            current = &document.m_sections.last();
            continue;
        }
        const qsizetype delimiter = delimiter_position(line);
        if (delimiter < 0) {
            throw IniParseError(line_number, QStringLiteral("строка не является ни разделом, ни парой "
                                                            "«ключ = значение»: ") +
                                                 quoted_line(line));
        }
        // Lower-cased before the duplicate check, so "Unit_ID" and "unit_id" in one section count
        // as a repeat.
        const QString key = line.left(delimiter).trimmed().toLower();
        if (key.isEmpty()) {
            throw IniParseError(line_number, QStringLiteral("пустое имя ключа: ") + quoted_line(line));
        }
        // current is null until the first header, so this check must come before the code below
        // that dereferences it.
        if (current == nullptr) {
            throw IniParseError(line_number, QStringLiteral("ключ %1 стоит до первого раздела").arg(key));
        }
        for (const IniEntry& entry : std::as_const(current->entries)) {
            if (entry.key == key) {
                throw IniParseError(
                    line_number,
                    QStringLiteral("ключ %1 в разделе [%2] повторяется").arg(key, current->name));
            }
        }
        // Nothing needs to follow the delimiter: "a =" stores an empty value, and the key counts
        // as present.
        current->entries.append(IniEntry{key, line.mid(delimiter + 1).trimmed()});
    }
    return document;
}

// Values are written without quotes or escapes, so blanks at either end of a value are gone when
// parse reads it again. An empty line closes each section.
QByteArray IniDocument::to_bytes() const {
    const QByteArray end = platform_line_end();
    QByteArray out;
    for (const IniSection& section : m_sections) {
        out += '[' + section.name.toUtf8() + ']' + end;
        for (const IniEntry& entry : section.entries) {
            out += entry.key.toUtf8() + " = " + entry.value.toUtf8() + end;
        }
        out += end;
    }
    return out;
}

QStringList IniDocument::section_names() const {
    QStringList names;
    for (const IniSection& section : m_sections) {
        names.append(section.name);
    }
    return names;
}

bool IniDocument::has_section(const QString& section) const {
    return find_section(section) != nullptr;
}

// An unknown section gives an empty list, just like a section without entries; has_section tells
// them apart.
QStringList IniDocument::keys(const QString& section) const {
    QStringList names;
    if (const IniSection* found = find_section(section)) {
        for (const IniEntry& entry : found->entries) {
            names.append(entry.key);
        }
    }
    return names;
}

// An entry with an empty value counts as present, which is what keeps repair_config from replacing
// it.
bool IniDocument::has_key(const QString& section, const QString& key) const {
    return value(section, key).has_value();
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
    const IniSection* found = find_section(section);
    if (found == nullptr) {
        return std::nullopt;
    }
    // parse and set_value store keys in lower case, so only the wanted key needs converting here.
    const QString wanted = key.toLower();
    for (const IniEntry& entry : found->entries) {
        if (entry.key == wanted) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// The fallback stands in for an absent section or key only; a value that is present but empty is
// returned as it is.
QString IniDocument::value_or(const QString& section, const QString& key, const QString& fallback) const {
    return value(section, key).value_or(fallback);
}

void IniDocument::add_section(const QString& section) {
    if (find_section(section) == nullptr) {
        m_sections.append(IniSection{section, {}});
    }
}

void IniDocument::set_value(const QString& section, const QString& key, const QString& value) {
    add_section(section);
    // add_section has just made sure that the section exists, so the pointer is not null.
    IniSection* target = find_section(section);
    const QString name = key.toLower();
    const QString text = single_line(value);
    // An existing entry is changed in place, so the order of keys in the file survives a save; a
    // new key goes to the end of the section.
    for (IniEntry& entry : target->entries) {
        if (entry.key == name) {
            entry.value = text;
            return;
        }
    }
    target->entries.append(IniEntry{name, text});
}

// The pointer leads into m_sections and holds only until a section is added, since the list may
// then move its elements.
IniSection* IniDocument::find_section(const QString& section) {
    for (IniSection& candidate : m_sections) {
        if (candidate.name == section) {
            return &candidate;
        }
    }
    return nullptr;
}

const IniSection* IniDocument::find_section(const QString& section) const {
    for (const IniSection& candidate : m_sections) {
        if (candidate.name == section) {
            return &candidate;
        }
    }
    return nullptr;
}

} // namespace taldor
