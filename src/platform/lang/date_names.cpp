/*
 * Looks names up in two constant tables of string literals, so the returned views stay valid for
 * the whole run.
 */
#include "platform/lang/date_names.h"

#include <array>

namespace tessaro::platform {

namespace {

constexpr std::array<std::string_view, 7> kWeekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::string_view weekday_name(int weekday) {
    // C++ remainders keep the sign, hence the second step: -1 % 7 is -1, plus 7 is 6, Saturday.
    return kWeekdays[static_cast<std::size_t>(((weekday % 7) + 7) % 7)];
}

std::string_view month_name(int month) {
    if (month < 1 || month > 12) return {};
    return kMonths[static_cast<std::size_t>(month - 1)];
}

}  // namespace tessaro::platform
