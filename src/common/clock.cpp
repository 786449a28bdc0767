/*
 * Answers both time questions from local_now, which prefers the fixed value and otherwise asks the
 * system clock.
 */
#include "clock.h"

namespace taldor {

namespace {
std::optional<QDateTime> g_fixed_now;
}

QDate today() {
    return local_now().date();
}

QDateTime local_now() {
    return g_fixed_now ? *g_fixed_now : QDateTime::currentDateTime();
}

void set_fixed_now_for_tests(std::optional<QDateTime> now) {
    g_fixed_now = std::move(now);
}

} // namespace taldor
