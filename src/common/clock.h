#pragma once

#include <QDate>
#include <QDateTime>
#include <optional>

namespace taldor {

// Today's local date and the local time, as the whole program reads them. Tests may fix them.
QDate today();
QDateTime local_now();
void set_fixed_now_for_tests(std::optional<QDateTime> now);

} // namespace taldor
