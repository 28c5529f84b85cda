// Period keys from a UTC instant, with the calendar arithmetic left to <chrono>.
#include "periods.h"

#include <chrono>

namespace records {

PeriodKeys period_keys(std::int64_t unix_ms) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds{unix_ms}};
    // Rounds down rather than toward zero, so -1 ms belongs to day -1, not day 0.
    const sys_days day = floor<days>(t);
    // Weekday subtraction wraps to 0..6 days, so a Sunday goes back six; day 0, a Thursday, gives
    // -3.
    const sys_days monday = day - (weekday{day} - Monday);
    const year_month_day ymd{day};
    // December to January is a step of one; January 1970 gives 23640.
    const std::int64_t month = static_cast<int>(ymd.year()) * 12LL + static_cast<unsigned>(ymd.month()) - 1;
    return {day.time_since_epoch().count(), monday.time_since_epoch().count(), month, 0};
}

std::optional<Period> period_from_letter(char c) {
    switch (c) {
        case 'd':
            return kDay;
        case 'w':
            return kWeek;
        case 'm':
            return kMonth;
        case 'a':
            return kAll;
        default:
            return std::nullopt;
    }
}

char period_letter(Period p) {
    static constexpr char letters[] = {'d', 'w', 'm', 'a'};
    // Indexed by the enum's value, so the letters must keep Period's order.
    return letters[p];
}

}  // namespace records
