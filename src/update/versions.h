#pragma once

#include <QList>
#include <QString>

namespace taldor::update {

// A version as its numeric pieces, most significant first. Pieces compare as numbers, and when
// one version is a prefix of the other the shorter is lower (0.17 < 0.17.0); an empty one is
// lower than every other.
using VersionTuple = QList<qulonglong>;

// The strict form: every dot-separated piece must be a whole number (ASCII digits only),
// otherwise the form is empty ("0.17.0rc1" gives nothing). Compares against the running version.
VersionTuple version_strict_form(const QString& text);

// The lenient form: the pieces from the left up to the first that is not a whole number
// ("1.2.x" gives 1.2). Sorts the versions found in the repository.
VersionTuple version_to_tuple(const QString& text);

// Negative, zero or positive as `a` is lower than, equal to or higher than `b`.
int compare_versions(const VersionTuple& a, const VersionTuple& b);

// Whether `candidate` is higher than `current`, both in their strict forms.
bool is_newer_version(const QString& candidate, const QString& current);

// The version in a target file name: the digits and dot-separated digit groups after the first
// hyphen followed by a digit ("taldor-0.17.0.tar.gz" gives "0.17.0"); empty when there is none.
QString extract_version_from_target_name(const QString& name);

} // namespace taldor::update
