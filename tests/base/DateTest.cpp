/*
 * Checks how instants turn into numbers, text and calendar days and back. Most cases build an
 * instant with the local helper, then compare it with what a reader or writer gives for a literal
 * text or number. Readers answer bad input with no value, so each text format also has a list of
 * near misses that must be refused. Instants before 1970 come up repeatedly, because there a
 * division that rounds towards zero would give the wrong second or day.
 */
#include "base/Date.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

using namespace std::chrono;

// Adds the parts to midnight UTC without any of the parsers under test, so a mistake in them can't
// hide in the expected value.
Date utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return Date{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

TEST(Date, NumericForms) {
    EXPECT_EQ(dateFromUnixSeconds(0), Date{});
    EXPECT_EQ(dateFromReferenceSeconds(0), utc(2001, 1, 1));
    // One and a half is exact in binary, so comparing the doubles for equality holds.
    EXPECT_EQ(referenceSeconds(utc(2001, 1, 1, 0, 0, 1, 500)), 1.5);
    // From 1970 to 2001 there are 11323 days, 8 of them leap days, and 11323 times 86400 is
    // 978307200.
    EXPECT_EQ(unixSeconds(kReferenceDate), 978307200.0);
    EXPECT_EQ(unixMilliseconds(utc(1970, 1, 1, 0, 0, 1, 250)), 1250.0);
    // Half a millisecond survives as 500 microseconds, so the instant is finer than the stored
    // text, which stops at milliseconds.
    EXPECT_EQ(dateFromUnixMilliseconds(1250.5), Date{microseconds{1250500}});
    EXPECT_EQ(dateFromUnixSeconds(-1.0), utc(1969, 12, 31, 23, 59, 59));
    // NaN and numbers out of range have to be caught before the conversion, since casting such a
    // double to an integer is undefined in C++.
    EXPECT_EQ(dateFromUnixSeconds(std::nan("")), std::nullopt);
    EXPECT_EQ(dateFromUnixSeconds(1e300), std::nullopt);
    EXPECT_EQ(secondsBetween(utc(2024, 1, 1), utc(2024, 1, 1, 0, 1)), 60.0);
    EXPECT_LT(kDistantPast, utc(1900, 1, 1));
    EXPECT_EQ(utcCalendarDay(kDistantPast), (CalendarDay{1, 1, 1}));
    EXPECT_EQ(utcCalendarDay(kDistantFuture), (CalendarDay{4001, 1, 1}));
}

TEST(Date, StoredFormRoundTripsAndSortsAsText) {
    const Date d = utc(2024, 2, 29, 23, 59, 58, 7);
    EXPECT_EQ(formatStoredDate(d), "2024-02-29 23:59:58.007");
    EXPECT_EQ(parseStoredDate("2024-02-29 23:59:58.007"), d);
    // Sub-millisecond parts are cut, never rounded up into the next second.
    EXPECT_EQ(formatStoredDate(utc(2024, 1, 1, 0, 0, 0, 999) + microseconds{999}), "2024-01-01 00:00:00.999");
    // Half a second before 1970 must read as 23:59:59 plus .500; rounding towards zero would give
    // a negative fraction.
    EXPECT_EQ(formatStoredDate(utc(1969, 12, 31, 23, 59, 59, 500)), "1969-12-31 23:59:59.500");
    // Text order matches time order only because each field is padded with zeros: "09" sorts
    // before "10", where "9" would not.
    EXPECT_LT(formatStoredDate(utc(2024, 9, 1)), formatStoredDate(utc(2024, 10, 1)));
    EXPECT_EQ(formatStoredDate(kDistantPast), "0001-01-01 00:00:00.000");

    // The reader takes more than the writer makes: a T between day and time, and forms without the
    // fraction, the seconds or the whole time, which then count as zero.
    EXPECT_EQ(parseStoredDate("2024-02-29T23:59:58.007"), d);
    EXPECT_EQ(parseStoredDate("2024-02-29 23:59:58"), utc(2024, 2, 29, 23, 59, 58));
    EXPECT_EQ(parseStoredDate("2024-02-29 23:59"), utc(2024, 2, 29, 23, 59));
    EXPECT_EQ(parseStoredDate("2024-02-29"), utc(2024, 2, 29));
    // A fraction needs exactly three digits, so ".5" and ".1234" both fail. Stray spaces, a zone
    // letter, hour 24, second 60 and full-width digits are refused as well.
    for (const char* bad :
         {"", "2023-02-29", "2024-13-01", "2024-00-10", "2024-01-32", "2024-01-01 24:00", "2024-01-01 10:60",
          "2024-01-01 10:00:60", "2024-01-01 10:00:00.5", "2024-01-01 10:00:00.1234", "2024-01-01  10:00", "2024-1-01",
          "24-01-01", "2024-01-01 10:00:00Z", " 2024-01-01", "2024-01-01 ", "２０２４-01-01"}) {
        EXPECT_EQ(parseStoredDate(bad), std::nullopt) << bad;
    }
}

TEST(Date, Iso8601ReadersAreSeparate) {
    const Date d = utc(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(formatIso8601(d + milliseconds{250}), "2024-03-05T14:07:09Z");
    EXPECT_EQ(formatIso8601Fractional(d + milliseconds{250}), "2024-03-05T14:07:09.250Z");
    EXPECT_EQ(parseIso8601("2024-03-05T14:07:09Z"), d);
    // The offset is subtracted to reach UTC: 16:07 at +02:00 is 14:07, and 09:37 at -04:30 is
    // 14:07 too.
    EXPECT_EQ(parseIso8601("2024-03-05T16:07:09+02:00"), d);
    EXPECT_EQ(parseIso8601("2024-03-05T09:37:09-04:30"), d);
    EXPECT_EQ(parseIso8601("2024-03-06T00:07:09+10:00"), d);  // offset crosses midnight
    // Neither reader falls back to the other: one refuses a fraction, the other demands it. A
    // caller that may meet both forms has to try both.
    EXPECT_EQ(parseIso8601("2024-03-05T14:07:09.250Z"), std::nullopt);
    EXPECT_EQ(parseIso8601Fractional("2024-03-05T14:07:09Z"), std::nullopt);
    // The fraction is read by place value, so ".25" is 250 milliseconds. Digits beyond the
    // microsecond are cut.
    EXPECT_EQ(parseIso8601Fractional("2024-03-05T14:07:09.25Z"), d + milliseconds{250});
    EXPECT_EQ(parseIso8601Fractional("2024-03-05T14:07:09.123456789+00:00"), d + microseconds{123456});
    for (const char* bad : {"2024-03-05 14:07:09Z", "2024-03-05T14:07:09", "2024-03-05T14:07Z",
                            "2024-03-05T14:07:09+0200", "2024-03-05T14:07:09+02", "2024-02-30T00:00:00Z",
                            "2024-03-05T14:07:09Zjunk", "2024-03-05T14:07:09+24:00", "2024-03-05"}) {
        EXPECT_EQ(parseIso8601(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(parseIso8601Fractional("2024-03-05T14:07:09.Z"), std::nullopt);
}

TEST(Date, InternetMessageAndHttpDates) {
    const Date d = utc(1994, 11, 6, 8, 49, 37);
    EXPECT_EQ(formatHttpDate(d), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(formatRfc822Date(d), "Sun, 06 Nov 1994 08:49:37 +0000");
    // One instant in the three forms an HTTP date may take; the last pads the day with a space and
    // names no zone.
    EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), d);
    EXPECT_EQ(parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), d);
    EXPECT_EQ(parseHttpDate("Sun Nov  6 08:49:37 1994"), d);
    EXPECT_EQ(parseRfc822Date("Sun, 6 Nov 1994 03:49:37 -0500"), d);
    // PST is eight hours behind UTC, so 00:49 there is 08:49 UTC.
    EXPECT_EQ(parseRfc822Date("6 Nov 1994 00:49:37 PST"), d);
    EXPECT_EQ(parseRfc822Date("Sun, 06 Nov 1994 10:49:37 +0200"), d);
    EXPECT_EQ(parseRfc822Date("sun, 06 nov 1994 08:49:37 utc"), d);
    // The two-digit year 94 is read as 1994, and missing seconds in the next case count as zero.
    EXPECT_EQ(parseRfc822Date("Sun, 06 Nov 94 08:49:37 GMT"), d);
    EXPECT_EQ(parseRfc822Date("Sun, 06 Nov 1994 08:49 GMT"), d - seconds{37});
    for (const char* bad :
         {"", "Sun 06 Nov 1994 08:49:37 GMT", "Sun, 31 Nov 1994 08:49:37 GMT", "Sun, 06 Foo 1994 08:49:37 GMT",
          "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Nov 1994 08:49:37 XYZ", "Sun, 06 Nov 1994 25:49:37 GMT",
          "Sun, 06 Nov 1994 08:49:37 GMT junk", "120"}) {
        EXPECT_EQ(parseHttpDate(bad), std::nullopt) << bad;
    }
}

TEST(Date, UtcCalendarDays) {
    const Date lateEvening = utc(2024, 12, 31, 23, 59, 59, 999);
    EXPECT_EQ(utcCalendarDay(lateEvening), (CalendarDay{2024, 12, 31}));
    EXPECT_EQ(startOfUtcDay(lateEvening), utc(2024, 12, 31));
    EXPECT_EQ(startOfDay({2025, 1, 1}), utc(2025, 1, 1));
    // Noon on 31 December 1969 is half a day before zero. Rounding towards zero would put it on 1
    // January 1970, so the day has to be rounded down.
    EXPECT_EQ(utcCalendarDay(utc(1969, 12, 31, 12)), (CalendarDay{1969, 12, 31}));
    EXPECT_EQ(startOfUtcDay(utc(1969, 12, 31, 12)), utc(1969, 12, 31));
    EXPECT_EQ(formatCalendarDay({2024, 3, 5}), "2024-03-05");
    EXPECT_EQ(parseCalendarDay("2024-03-05"), (CalendarDay{2024, 3, 5}));
    EXPECT_EQ(parseCalendarDay("2023-02-29"), std::nullopt);
    // A day is read from a day alone; a time after it is refused, even midnight.
    EXPECT_EQ(parseCalendarDay("2024-03-05 00:00"), std::nullopt);
    EXPECT_LT((CalendarDay{2024, 2, 29}), (CalendarDay{2024, 3, 1}));
}

TEST(Date, PatternsReadEnglishNamesInAFixedZone) {
    const Date d = utc(2024, 3, 5, 14, 7, 9);
    const DatePattern withOffset("EEE, dd MMM yyyy HH:mm:ss Z");
    EXPECT_EQ(withOffset.parse("Tue, 05 Mar 2024 16:07:09 +0200"), d);
    // Reading applies the offset in the text, but writing uses UTC, so the +0200 doesn't come
    // back.
    EXPECT_EQ(withOffset.format(d), "Tue, 05 Mar 2024 14:07:09 +0000");
    EXPECT_EQ(withOffset.parse("Tue, 05 Mar 2024 16:07:09 +0200 trailing"), std::nullopt);
    EXPECT_EQ(withOffset.parse("Di., 05 März 2024 16:07:09 +0200"), std::nullopt);  // German names never read

    // The second argument names the pattern's zone.
    const DatePattern withName("EEE, dd MMM yyyy HH:mm:ss zzz", "GMT");
    EXPECT_EQ(withName.parse("Tue, 05 Mar 2024 14:07:09 GMT"), d);

    const DatePattern noZone("yyyy-MM-dd'T'HH:mm:ss");
    // With no zone in either the pattern or the text, the time is taken as UTC. The quoted T
    // stands for the letter itself.
    EXPECT_EQ(noZone.parse("2024-03-05T14:07:09"), d);
    EXPECT_EQ(noZone.parse("2024-02-30T14:07:09"), std::nullopt);
    EXPECT_EQ(noZone.format(d), "2024-03-05T14:07:09");
}

}  // namespace
}  // namespace pellora::base
