#pragma once

#include "update/update_client.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace taldor::update {

// A plain GET of a URL giving the body; throws std::exception on any failure or a status other
// than success.
using FetchText = std::function<QByteArray(const QString& url)>;

// The newest version in the repository. First from the client's trusted target entries: full
// archives only, and only those carrying the running version's archive name when the client
// knows it. When those give nothing, from the member names of signed.targets in
// "{base}/metadata/targets.json" fetched with `fetch_text` (a failure is logged as a warning).
// That unverified reading only decides whether to offer an update; downloads always go through
// the client. Nothing when no version was found.
std::optional<QString> detect_latest_version_from_targets(const UpdateClient& client, const QString& base_url,
                                                          const FetchText& fetch_text);

} // namespace taldor::update
