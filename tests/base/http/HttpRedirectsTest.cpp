/*
 * Checks two rules on pairs of URLs: which targets a redirect may lead to from a given start, and
 * when two URLs share an origin. These are plain calls on parsed URLs, with no client or server
 * involved. Every text must parse, since the result of Url::parse is dereferenced unchecked.
 */
#include "base/http/HttpRedirects.hpp"

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

TEST(HttpRedirects, AnHttpsStartOnlyFollowsHttps) {
    struct Row {
        const char* first;
        const char* target;
        bool allowed;
    };
    const Row rows[] = {
        {"https://a.example/x", "https://b.example/y", true}, {"https://a.example/x", "http://a.example/x", false},
        {"HTTPS://a.example/x", "http://a.example/x", false}, {"https://a.example/x", "HTTPS://a.example/x", true},
        {"http://a.example/x", "https://a.example/x", true},  {"http://a.example/x", "http://b.example/x", true},
        {"https://a.example/x", "ftp://a.example/x", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(redirectAllowed(*base::Url::parse(row.first), *base::Url::parse(row.target)), row.allowed)
            << row.first << " -> " << row.target;
    }
}

TEST(HttpRedirects, OriginsIgnoreHostCaseAndFillDefaultPorts) {
    EXPECT_TRUE(sameOrigin(*Url::parse("https://A.example/x"), *Url::parse("https://a.example:443/y")));
    EXPECT_TRUE(sameOrigin(*Url::parse("http://a.example/x"), *Url::parse("HTTP://a.example:80/")));
    EXPECT_FALSE(sameOrigin(*Url::parse("https://a.example/x"), *Url::parse("http://a.example/x")));
    EXPECT_FALSE(sameOrigin(*Url::parse("https://a.example/x"), *Url::parse("https://a.example:8443/x")));
    EXPECT_FALSE(sameOrigin(*Url::parse("https://a.example/x"), *Url::parse("https://b.example/x")));
}

}  // namespace
}  // namespace pellora::base
