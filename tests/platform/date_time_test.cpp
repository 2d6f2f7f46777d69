/*
 * Checks date values held as a count of days with the time of day as the fraction. Fields are
 * encoded to that number, decoded back, written as text and read again. The last test converts
 * file times to local time, which depends on the process-wide TZ setting, so it changes that
 * setting and puts it back.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace lorvane {
namespace {

DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return encodeDateTime({y, mo, d, h, mi, s, ms}).value();
}

TEST(DateTime, EncodesDaysSince18991230) {
  EXPECT_EQ(dt(1899, 12, 30), 0.0);
  EXPECT_EQ(dt(1900, 1, 1), 2.0);
  EXPECT_EQ(dt(2024, 3, 1), 45352.0);
  EXPECT_DOUBLE_EQ(dt(2024, 3, 1, 12), 45352.5);
  // Before the base day the fraction still counts forward from midnight: day -1 at 06:00 is -1.25,
  // not -0.75.
  EXPECT_DOUBLE_EQ(dt(1899, 12, 29, 6), -1.25);
  EXPECT_FALSE(encodeDateTime({2023, 2, 29}).has_value());
  EXPECT_FALSE(encodeDateTime({2024, 13, 1}).has_value());
}

TEST(DateTime, DecodeRoundTripsToTheMillisecond) {
  for (DateTime v : {dt(2024, 2, 29, 23, 59, 59, 999), dt(1601, 1, 1), dt(9999, 12, 31, 1, 2, 3),
                     dt(1899, 12, 29, 6)}) {
    DateTimeFields f = decodeDateTime(v);
    EXPECT_EQ(encodeDateTime(f).value(), v);
  }
}

TEST(DateTime, TextFormLeavesOutMidnightAndReadsBack) {
  EXPECT_EQ(dateTimeToText(dt(2024, 3, 5)), "2024/3/5");
  EXPECT_EQ(dateTimeToText(dt(2024, 3, 5, 9, 7, 2)), "2024/3/5 9:07:02");
  EXPECT_EQ(textToDateTime("2024/3/5 9:07:02"), dt(2024, 3, 5, 9, 7, 2));
  EXPECT_EQ(textToDateTime("2024/3/5"), dt(2024, 3, 5));
  EXPECT_EQ(textToDateTime(" 2024/03/05 09:07 "), dt(2024, 3, 5, 9, 7));
  for (const char* bad :
       {"", "2024-03-05", "2024/2/30", "2024/3/5 25:00:00", "2024/3/5 9:07:02x", "12.34 K"})
    EXPECT_FALSE(textToDateTime(bad).has_value()) << bad;
}

TEST(DateTime, FileTimesUseTheOffsetInForceAtTheirOwnDate) {
  const char* old = std::getenv("TZ");
  // Copied at once, because the setenv below may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // 2024-07-01 10:00 UTC is 12:00 in summer; 2024-01-15 10:00 UTC is 11:00 in winter.
  FileTime summer = fileTimeFromUnix(1719828000, 0);
  FileTime winter = fileTimeFromUnix(1705312800, 500'000'000);
  EXPECT_DOUBLE_EQ(localDateTimeFromFileTime(summer), dt(2024, 7, 1, 12));
  EXPECT_DOUBLE_EQ(localDateTimeFromFileTime(winter), dt(2024, 1, 15, 11, 0, 0, 500));
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  // The C library takes up the restored zone here, so later tests in the process do not run on
  // Berlin time.
  tzset();
}

}  // namespace
}  // namespace lorvane
