#include "base/SecretRedactor.hpp"

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

TEST(SecretRedactor, MasksUserInfoInRunningText) {
    struct Case {
        std::string_view in, out;
    };
    for (const Case& c : {
             Case{"GET https://alice:s3cret@h.example/api?t=caps failed", "GET https://REDACTED@h.example/api?t=caps failed"},
             Case{"HTTP://TOKEN@h:8080 then ftp://u:p%40@x.", "HTTP://REDACTED@h:8080 then ftp://REDACTED@x."},
             Case{"\"1https://a:b@h\" <svn+ssh://u@h>", "\"1https://REDACTED@h\" <svn+ssh://REDACTED@h>"},
             Case{"https://REDACTED@h", "https://REDACTED@h"},
             Case{"http://h.example/path@not-user-info", "http://h.example/path@not-user-info"},
             Case{"bob@example.com, ://u:p@h, https://@h, https://h?x=@y", "bob@example.com, ://u:p@h, https://@h, https://h?x=@y"},
             Case{"no address at all", "no address at all"},
         }) {
        EXPECT_EQ(maskUserInfo(c.in), c.out) << c.in;
    }
}

TEST(SecretRedactor, RedactsQueryValuesAndListedSecrets) {
    EXPECT_EQ(SecretRedactor::redact("a?access_token=xyz\"&passkey=p'q", {}),
              "a?access_token=REDACTED\"&passkey=REDACTED'q");
    EXPECT_EQ(SecretRedactor::redact("key my key! and my%20key%21", {"", "my key!"}),
              "key REDACTED and REDACTED");
    EXPECT_EQ(SecretRedactor::redact("nothing here", {"absent"}), "nothing here");
    EXPECT_EQ(SecretRedactor::redactQueryValues("http://u:p@h/x?token=t"), "http://REDACTED@h/x?token=REDACTED");
    // Replacement works on the running text, placeholders included.
    EXPECT_EQ(SecretRedactor::redact("apikey=1", {"DACT"}), "apikey=REREDACTEDED");
}

}  // namespace
}  // namespace pellora::base
