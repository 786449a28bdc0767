/*
 * Parses dotted version text into lists of numbers and orders them, and finds the version inside a
 * target file name. The strict and the lenient form share whole_number and differ in what a bad
 * piece does: it empties the strict form but only ends the lenient one. is_newer_version builds on
 * the strict form.
 */
#include "update/versions.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace taldor::update {

namespace {

// A whole number: one or more ASCII digits and nothing else; fits in 64 bits.
std::optional<qulonglong> whole_number(const QString& piece) {
    // Splitting "1..2" or an empty text yields an empty piece.
    if (piece.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : piece) {
        // Checked by hand because toULongLong would also accept a sign or blanks around the
        // digits.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qulonglong value = piece.toULongLong(&ok);
    // A number above 18446744073709551615 does not fit and is refused, not wrapped.
    return ok ? std::optional<qulonglong>(value) : std::nullopt;
}

} // namespace

VersionTuple version_strict_form(const QString& text) {
    VersionTuple form;
    for (const QString& piece : text.split(QLatin1Char('.'))) {
        const std::optional<qulonglong> number = whole_number(piece);
        if (!number) {
            return {};
        }
        form.append(*number);
    }
    return form;
}

VersionTuple version_to_tuple(const QString& text) {
    VersionTuple form;
    for (const QString& piece : text.split(QLatin1Char('.'))) {
        const std::optional<qulonglong> number = whole_number(piece);
        if (!number) {
            // A bad first piece leaves the form empty.
            break;
        }
        form.append(*number);
    }
    return form;
}

int compare_versions(const VersionTuple& a, const VersionTuple& b) {
    // Pieces compare as numbers, so 0.9 is lower than 0.17.
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())) {
        return -1;
    }
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end())) {
        return 1;
    }
    return 0;
}

bool is_newer_version(const QString& candidate, const QString& current) {
    // A candidate that does not parse is never newer, while a current version that does not parse
    // is lower than any candidate that does.
    return compare_versions(version_strict_form(candidate), version_strict_form(current)) > 0;
}

QString extract_version_from_target_name(const QString& name) {
    // The pattern is not tied to the end of the name: "-1.2rc1" gives "1.2".
    static const QRegularExpression pattern(QStringLiteral("-([0-9]+(?:\\.[0-9]+)*)"));
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace taldor::update
