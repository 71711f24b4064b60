// The names of the weekdays and months, as CDOW() and CMONTH() give them and every date text
// of the system (the main menu's date, the calendar) spells them.
#pragma once
#include <string_view>

namespace tessaro::platform {

// 0 Sunday .. 6 Saturday (taken modulo 7).
std::string_view weekday_name(int weekday);
// 1 January .. 12 December; empty outside.
std::string_view month_name(int month);

}  // namespace tessaro::platform
