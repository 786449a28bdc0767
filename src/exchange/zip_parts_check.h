#pragma once

#include <QByteArray>

namespace taldor {

// Whether every XML part of a zip archive (an Office Open XML file) is there in full: the
// archive reads back with matching checksums, and each part ends with the closing tag of the
// element it starts with. Catches a part cut short by a write that failed unnoticed.
bool zip_parts_complete(const QByteArray& archive);

} // namespace taldor
