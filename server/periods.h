// Ranking periods: UTC calendar day, ISO week (Monday to Sunday), calendar month, all time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace records {

enum Period : int { kDay = 0, kWeek = 1, kMonth = 2, kAll = 3 };
inline constexpr int kPeriodCount = 4;

// Each period's key identifies the running instance of that period; rows of older instances are never read.
// Day: days since 1970-01-01. Week: day number of its Monday. Month: year * 12 + month - 1. All time: 0.
using PeriodKeys = std::array<std::int64_t, kPeriodCount>;

PeriodKeys period_keys(std::int64_t unix_ms);

// 'd', 'w', 'm', 'a' as the getrec field "typ" names them.
std::optional<Period> period_from_letter(char c);
char period_letter(Period p);

// A UTC day (days since 1970-01-01) as YYYY-MM-DD, and back; nullopt for anything but a real date so
// written (years 1970 to 9999).
std::string day_text(std::int64_t day);
std::optional<std::int64_t> day_from_text(std::string_view text);
// The first day of an instance of a period, from its key (all time: nullopt).
std::optional<std::int64_t> first_day(Period p, std::int64_t key);

}  // namespace records
