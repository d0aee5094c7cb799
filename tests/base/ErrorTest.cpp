/*
 * Checks how failures are turned into text: the user's sentence, the technical detail, and the
 * single line that joins them. Secrets in addresses and query strings must be replaced by the time
 * any of these texts is read. The last test runs several threads at once to show that system error
 * texts don't mix between them.
 */
#include "base/Error.hpp"

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

TEST(Error, CarriesSentenceAndDetail) {
    const Error withDetail("The library could not be opened.", "sqlite: disk I/O error");
    EXPECT_EQ(withDetail.userMessage(), "The library could not be opened.");
    EXPECT_EQ(withDetail.technicalDetail(), "sqlite: disk I/O error");
    EXPECT_STREQ(withDetail.what(), "The library could not be opened. (sqlite: disk I/O error)");

    // Without a detail, what() is the sentence alone, with no empty parentheses.
    const Error plain("Nothing to do.");
    EXPECT_TRUE(plain.technicalDetail().empty());
    EXPECT_STREQ(plain.what(), "Nothing to do.");
}

// A name with a password and a lone token both become REDACTED, while host and path stay readable.
TEST(Error, NeverShowsTheUserInformationOfAnAddress) {
    const Error error("Couldn't reach https://alice:pw@h.example.", "GET https://tok@h.example/api: refused");
    EXPECT_EQ(error.userMessage(), "Couldn't reach https://REDACTED@h.example.");
    EXPECT_EQ(error.technicalDetail(), "GET https://REDACTED@h.example/api: refused");
    EXPECT_STREQ(error.what(),
                 "Couldn't reach https://REDACTED@h.example. (GET https://REDACTED@h.example/api: refused)");
}

TEST(Error, DescribesAnyFailureOnOneLineWithoutItsSecrets) {
    struct Case {
        std::exception_ptr failure;
        std::string expected;
    };
    // An Error gives sentence and detail, a standard exception gives its what() with the passkey
    // replaced, and a thrown int, which carries no text, gives a fixed phrase.
    const std::vector<Case> cases = {
        {std::make_exception_ptr(Error("The indexer refused.", "GET /api?apikey=s3cret&page=2")),
         "The indexer refused. (GET /api?apikey=REDACTED&page=2)"},
        {std::make_exception_ptr(std::runtime_error("bad reply to ?passkey=abc")), "bad reply to ?passkey=REDACTED"},
        {std::make_exception_ptr(42), "an unknown error"},
    };
    for (const auto& c : cases) EXPECT_EQ(describeFailure(c.failure), c.expected);
}

// Unknown numbers are the case where strerror writes into one buffer for every thread. The texts
// follow the process's message locale, which the tests set to German.
TEST(Error, SystemErrorTextIsEachThreadsOwn) {
    EXPECT_FALSE(systemErrorText(ENOENT).empty());
    std::vector<std::thread> threads;
    // Each thread counts in its own element and the vector never grows, so no lock is needed.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            const int number = 100000 + t;
            for (int i = 0; i < 2000; ++i) {
                const std::string text = systemErrorText(number);
                // The check looks at the number, since the words before it depend on the locale.
                // Thread 2 expects the ending 100002, so a text taken from thread 3 counts as
                // wrong.
                wrong[t] += !text.ends_with(" " + std::to_string(number));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace pellora::base
