/*
 * Converts between calendar fields, day counts held in a double, 100-ns file times and text. The
 * conversions meet in DateTimeFields: textToDateTime, localDateTimeFromFileTime and todayLocal
 * fill the fields and hand them to encodeDateTime, which does the range checks for them, while
 * dateTimeToText goes the other way through decodeDateTime. Underneath, dayNumber and
 * civilFromDayNumber are inverses that count from 0001-01-01, and kDay18991230 shifts that count
 * to the zero day of the double.
 */
#include "platform/date_time.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace lorvane {
namespace {

bool isLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, since it indexes the table; encodeDateTime tests the month before it calls
// this.
int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Days since 0001-01-01 (proleptic Gregorian) of a calendar date.
std::int64_t dayNumber(int y, int m, int d) {
  std::int64_t n = 0;
  std::int64_t yy = y - 1;
  n = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int k = 1; k < m; ++k) n += daysInMonth(y, k);
  return n + d - 1;
}

const std::int64_t kDay18991230 = dayNumber(1899, 12, 30);

void civilFromDayNumber(std::int64_t n, int& y, int& m, int& d) {
  // n: days since 0001-01-01. Shift to the 0000-03-01 era algorithm (H. Hinnant).
  std::int64_t z = n + 306;  // 0001-01-01 is day 306 after 0000-03-01
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  // Takes the leap days out of the day of the era before dividing by 365. For 1899-12-30 n is
  // 693593, so era is 4, doe 109511, yoe 299, doy 304 and mp 9, which gives day 30 of month 12.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t yr = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Years are counted from March up to here, so January and February (mp 10 and 11) fall in the
  // next calendar year.
  y = static_cast<int>(yr + (m <= 2));
}

bool skipBlanks(std::string_view& s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return !s.empty();
}

// Takes at most maxDigits digits and leaves the rest in s: "12345" read with 4 gives 1234 and
// leaves "5", which the caller's test for "/" then refuses. Without a digit, s and out stay as
// they were.
bool readInt(std::string_view& s, int& out, int maxDigits) {
  std::size_t n = 0;
  while (n < s.size() && n < static_cast<std::size_t>(maxDigits) && s[n] >= '0' && s[n] <= '9') ++n;
  if (n == 0) return false;
  std::from_chars(s.data(), s.data() + n, out);
  s.remove_prefix(n);
  return true;
}

}  // namespace

std::optional<DateTime> encodeDateTime(const DateTimeFields& f) {
  if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 ||
      f.day > daysInMonth(f.year, f.month) || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
      f.minute > 59 || f.second < 0 || f.second > 59 || f.millisecond < 0 || f.millisecond > 999)
    return std::nullopt;
  // 1899-12-29 06:00 has days -1 and frac 0.25, and is stored as -1.25.
  double days = static_cast<double>(dayNumber(f.year, f.month, f.day) - kDay18991230);
  double frac =
      (f.hour * 3600000.0 + f.minute * 60000.0 + f.second * 1000.0 + f.millisecond) / 86400000.0;
  // Before 1899-12-30 the fraction counts away from zero, as in the classic form.
  return days >= 0 ? days + frac : days - frac;
}

DateTimeFields decodeDateTime(DateTime value) {
  DateTimeFields f;
  // Such values give the default fields, 1899-12-30 00:00, and never reach the integer casts
  // below.
  if (!std::isfinite(value) || std::fabs(value) > 3e6) return f;
  double whole = std::trunc(value);
  double frac = std::fabs(value - whole);
  std::int64_t ms = std::llround(frac * 86400000.0);
  std::int64_t days = static_cast<std::int64_t>(whole);
  if (ms >= 86400000) {
    ms -= 86400000;
    days += value >= 0 ? 1 : -1;
  }
  civilFromDayNumber(days + kDay18991230, f.year, f.month, f.day);
  f.hour = static_cast<int>(ms / 3600000);
  f.minute = static_cast<int>(ms / 60000 % 60);
  f.second = static_cast<int>(ms / 1000 % 60);
  f.millisecond = static_cast<int>(ms % 1000);
  return f;
}

FileTime fileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
  return (seconds + kFileTimeUnixEpochSeconds) * 10000000LL + nanoseconds / 100;
}

DateTime localDateTimeFromFileTime(FileTime ft) {
  std::int64_t unixSeconds = ft / 10000000LL - kFileTimeUnixEpochSeconds;
  std::int64_t rest = ft % 10000000LL;
  // Division truncates toward zero, so a time before 1601 leaves a negative rest: ft -1 becomes
  // one second earlier plus 9999999 units.
  if (rest < 0) {
    rest += 10000000LL;
    --unixSeconds;
  }
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0.0;
  DateTimeFields f;
  f.year = tm.tm_year + 1900;
  f.month = tm.tm_mon + 1;
  f.day = tm.tm_mday;
  f.hour = tm.tm_hour;
  f.minute = tm.tm_min;
  // A leap second (60) would be refused by encodeDateTime and turn the whole result into 0.
  f.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  f.millisecond = static_cast<int>(rest / 10000);
  return encodeDateTime(f).value_or(0.0);
}

DateTime todayLocal() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  DateTimeFields f;
  f.year = tm.tm_year + 1900;
  f.month = tm.tm_mon + 1;
  f.day = tm.tm_mday;
  return encodeDateTime(f).value_or(0.0);
}

std::string dateTimeToText(DateTime value) {
  DateTimeFields f = decodeDateTime(value);
  char buf[64];
  // Milliseconds are neither tested nor printed, so half a second past midnight gives the date
  // alone.
  if (f.hour == 0 && f.minute == 0 && f.second == 0)
    std::snprintf(buf, sizeof buf, "%d/%d/%d", f.year, f.month, f.day);
  else
    std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
  return buf;
}

std::optional<DateTime> textToDateTime(std::string_view s) {
  DateTimeFields f;
  if (!skipBlanks(s)) return std::nullopt;
  if (!readInt(s, f.year, 4) || s.empty() || s.front() != '/') return std::nullopt;
  s.remove_prefix(1);
  if (!readInt(s, f.month, 2) || s.empty() || s.front() != '/') return std::nullopt;
  s.remove_prefix(1);
  if (!readInt(s, f.day, 2)) return std::nullopt;
  if (skipBlanks(s)) {
    if (!readInt(s, f.hour, 2) || s.empty() || s.front() != ':') return std::nullopt;
    s.remove_prefix(1);
    if (!readInt(s, f.minute, 2)) return std::nullopt;
    if (!s.empty() && s.front() == ':') {
      s.remove_prefix(1);
      if (!readInt(s, f.second, 2)) return std::nullopt;
    }
    if (skipBlanks(s)) return std::nullopt;
  }
  // Only the shape has been checked so far: "2024/13/1" gets here and is refused for its month.
  return encodeDateTime(f);
}

}  // namespace lorvane
