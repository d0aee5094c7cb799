#include "base/Numbers.hpp"

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

TEST(Numbers, IntegersAreStrict) {
    EXPECT_EQ(parseInt64("42"), 42);
    EXPECT_EQ(parseInt64("+42"), 42);
    EXPECT_EQ(parseInt64("-42"), -42);
    EXPECT_EQ(parseInt64("007"), 7);
    EXPECT_EQ(parseInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(parseInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    for (const char* bad : {"", "+", "-", " 1", "1 ", "1.0", "1e3", "0x10", "9223372036854775808",
                            "-9223372036854775809", "99999999999999999999", "1_000", "\xD9\xA3", "--1"}) {
        EXPECT_EQ(parseInt64(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(parseInt64("+1", SignRule::minusOnly), std::nullopt);
    EXPECT_EQ(parseInt64("-1", SignRule::minusOnly), -1);
    EXPECT_EQ(parseInt64("-1", SignRule::none), std::nullopt);
    EXPECT_EQ(parseUInt64("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(parseUInt64("-1"), std::nullopt);
    EXPECT_EQ(parseInt("2147483648"), std::nullopt);
    EXPECT_EQ(parseInt("-2147483648"), std::numeric_limits<int>::min());
}

TEST(Numbers, DoublesFollowTheCLocaleWhateverTheProcessLocale) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, nullptr), nullptr);
    EXPECT_EQ(parseDouble("7.5"), 7.5);
    EXPECT_EQ(parseDouble("7,5"), std::nullopt);  // a German decimal comma is not a number here
    EXPECT_EQ(parseDouble("-2.5e3"), -2500.0);
    EXPECT_EQ(parseDouble("+.5"), 0.5);
    EXPECT_EQ(parseDouble("5."), 5.0);
    EXPECT_EQ(parseDouble("1E-2"), 0.01);
    EXPECT_EQ(parseDouble("120"), 120.0);
    EXPECT_EQ(parseDouble("1e-400"), 0.0);  // underflow reads as zero, not as an error
    for (const char* bad : {"",     ".",   "-",        "e5",    "1e",   "1e+",   " 1",     "1 ",   "\t1",   "inf",
                            "-inf", "nan", "infinity", "0x1p3", "0x10", "1e400", "-1e400", "1..2", "1.2.3", "١"}) {
        EXPECT_EQ(parseDouble(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(parseDouble("-3", SignRule::none), std::nullopt);
    EXPECT_EQ(parseDouble("+3", SignRule::minusOnly), std::nullopt);
}

TEST(Numbers, FixedDecimalsAsPrintfInTheCLocale) {
    EXPECT_EQ(formatFixed(1.5, 1), "1.5");
    EXPECT_EQ(formatFixed(99.96, 1), "100.0");
    EXPECT_EQ(formatFixed(700.0, 0), "700");
    EXPECT_EQ(formatFixed(0.125, 2), "0.12");  // exact binary value, ties to even as printf does
    EXPECT_EQ(formatFixed(2.5, 0), "2");
    EXPECT_EQ(formatFixed(-0.04, 1), "-0.0");
    EXPECT_EQ(formatFixed(1234567.891, 2), "1234567.89");  // no grouping
    EXPECT_EQ(formatFixed(std::nan(""), 1), "nan");
    char printfBuffer[32];
    std::snprintf(printfBuffer, sizeof printfBuffer, "%.1f", 1.5);
    EXPECT_STREQ(printfBuffer, "1,5") << "the tests are meant to run under a German locale";
}

TEST(Numbers, ShortestRoundTrip) {
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {30.0, "30.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e300, "1.5e+300"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {5e-324, "5e-324"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {123.456, "123.456"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(formatShortest(r.value), r.text);
        if (std::isfinite(r.value)) {
            EXPECT_EQ(parseDouble(formatShortest(r.value)), r.value) << r.text;
        }
    }
}

TEST(Numbers, ZeroPadding) {
    EXPECT_EQ(formatZeroPadded(1, 12), "000000000001");
    EXPECT_EQ(formatZeroPadded(5, 2), "05");
    EXPECT_EQ(formatZeroPadded(123, 2), "123");
    EXPECT_EQ(formatZeroPadded(-42, 5), "-0042");
}

}  // namespace
}  // namespace pellora::base
