// Ranking periods: UTC calendar day, ISO week (Monday to Sunday), calendar month, all time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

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

}  // namespace records
