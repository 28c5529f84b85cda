// Period keys from a UTC instant, with the calendar arithmetic left to <chrono>.
#include "periods.h"

#include <chrono>
#include <cstdio>

namespace records {

PeriodKeys period_keys(std::int64_t unix_ms) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds{unix_ms}};
    // Rounds toward negative infinity, so an instant before 1970 still falls on its own day.
    const sys_days day = floor<days>(t);
    // Subtracting weekdays wraps modulo 7 and gives 0 to 6, so a Sunday goes back six days to the
    // Monday before it.
    const sys_days monday = day - (weekday{day} - Monday);
    const year_month_day ymd{day};
    // March 2024 gives 2024 * 12 + 3 - 1 = 24290; first_day divides this back, so both must change
    // together.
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

std::string day_text(std::int64_t day) {
    using namespace std::chrono;
    const year_month_day ymd{sys_days{days{day}}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

std::optional<std::int64_t> day_from_text(std::string_view text) {
    using namespace std::chrono;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Takes digits only, so signs and spaces fail; the length check above keeps every index in
    // range.
    auto number = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (!y || !m || !d || *y < 1970) return std::nullopt;
    const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
    // Without this, 2023-02-29 would convert silently to 2023-03-01.
    if (!ymd.ok()) return std::nullopt;
    return sys_days{ymd}.time_since_epoch().count();
}

std::optional<std::int64_t> first_day(Period p, std::int64_t key) {
    using namespace std::chrono;
    // These keys are already day numbers, a week's being that of its Monday.
    if (p == kDay || p == kWeek) return key;
    if (p != kMonth) return std::nullopt;
    // 24290 / 12 is 2024 and 24290 % 12 + 1 is 3: March 2024. A negative key could leave a
    // negative remainder and no valid month.
    const year_month_day ymd{year{static_cast<int>(key / 12)}, month{static_cast<unsigned>(key % 12 + 1)},
                             day{1}};
    return sys_days{ymd}.time_since_epoch().count();
}

char period_letter(Period p) {
    // Indexed by the enum's value, so the order must follow Period and match period_from_letter.
    static constexpr char letters[] = {'d', 'w', 'm', 'a'};
    return letters[p];
}

}  // namespace records
