#include "base/Error.hpp"

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

TEST(Error, CarriesSentenceAndDetail) {
    const Error withDetail("The library could not be opened.", "sqlite: disk I/O error");
    EXPECT_EQ(withDetail.userMessage(), "The library could not be opened.");
    EXPECT_EQ(withDetail.technicalDetail(), "sqlite: disk I/O error");
    EXPECT_STREQ(withDetail.what(), "The library could not be opened. (sqlite: disk I/O error)");

    const Error plain("Nothing to do.");
    EXPECT_TRUE(plain.technicalDetail().empty());
    EXPECT_STREQ(plain.what(), "Nothing to do.");
}

TEST(Error, NeverShowsTheUserInformationOfAnAddress) {
    const Error error("Couldn't reach https://alice:pw@h.example.", "GET https://tok@h.example/api: refused");
    EXPECT_EQ(error.userMessage(), "Couldn't reach https://REDACTED@h.example.");
    EXPECT_EQ(error.technicalDetail(), "GET https://REDACTED@h.example/api: refused");
    EXPECT_STREQ(error.what(),
                 "Couldn't reach https://REDACTED@h.example. (GET https://REDACTED@h.example/api: refused)");
}

}  // namespace
}  // namespace pellora::base
