// Date-time values as the rest of Lorvane keeps them: double-precision days since
// 1899-12-30 00:00 local time, the time of day as the fraction, millisecond precision.
// Also the file-time form (100-ns units since 1601-01-01 UTC) and the fixed text
// form of the grid and result lists, "yyyy/M/d H:mm:ss" (time left out at midnight).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lorvane {

using DateTime = double;
using FileTime = std::int64_t;  // 100-ns units since 1601-01-01 00:00 UTC

struct DateTimeFields {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Days from 1601-01-01 to 1899-12-30, and 100-ns units per day.
inline constexpr std::int64_t kFileTimeDaysTo1899 = 109205;
inline constexpr std::int64_t kFileTimeUnitsPerDay = 864000000000LL;
// Seconds from 1601-01-01 to 1970-01-01.
inline constexpr std::int64_t kFileTimeUnixEpochSeconds = 11644473600LL;

// Fields to a date-time; nullopt when a field is out of range (month 13, Feb 30, ...).
std::optional<DateTime> encodeDateTime(const DateTimeFields& f);
// A date-time to fields, rounded to the millisecond.
DateTimeFields decodeDateTime(DateTime value);

FileTime fileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds);

// A UTC file time as local time, with the time-zone rules in force at that
// moment (not the current offset). Times with no calendar form give 0 (1899-12-30).
DateTime localDateTimeFromFileTime(FileTime ft);

// Today at 00:00 local time.
DateTime todayLocal();

// "2024/3/5 9:07:02"; "2024/3/5" when the time is exactly 00:00:00.
std::string dateTimeToText(DateTime value);
// Reads the form above back ("yyyy/M/d" or "yyyy/M/d H:mm[:ss]"); leading and trailing
// blanks allowed; nullopt when the text is no date-time.
std::optional<DateTime> textToDateTime(std::string_view text);

}  // namespace lorvane
