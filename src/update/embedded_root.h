#pragma once

#include <QByteArray>
#include <QString>

namespace taldor::update {

// The root metadata of the update repository held in the program (UTF-8 JSON), used when no
// root.json is shipped beside it. Set when building (TALDOR_UPDATE_ROOT_JSON names the file);
// empty in a build without one, and then the client reports the missing root.
QByteArray embedded_tuf_root_json();

// The address of the maker's update repository, set when building (TALDOR_UPDATE_BASE_URL).
QString builtin_update_base_url();

} // namespace taldor::update
