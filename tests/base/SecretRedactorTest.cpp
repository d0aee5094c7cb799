#include "base/SecretRedactor.hpp"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

TEST(SecretRedactor, MasksUserInfoInRunningText) {
    struct Case {
        std::string_view in, out;
    };
    for (const Case& c : {
             Case{"GET https://alice:s3cret@h.example/api?t=caps failed",
                  "GET https://REDACTED@h.example/api?t=caps failed"},
             Case{"HTTP://TOKEN@h:8080 then ftp://u:p%40@x.", "HTTP://REDACTED@h:8080 then ftp://REDACTED@x."},
             Case{"\"1https://a:b@h\" <svn+ssh://u@h>", "\"1https://REDACTED@h\" <svn+ssh://REDACTED@h>"},
             Case{"https://REDACTED@h", "https://REDACTED@h"},
             Case{"http://h.example/path@not-user-info", "http://h.example/path@not-user-info"},
             Case{"bob@example.com, ://u:p@h, https://@h, https://h?x=@y",
                  "bob@example.com, ://u:p@h, https://@h, https://h?x=@y"},
             Case{"no address at all", "no address at all"},
         }) {
        EXPECT_EQ(maskUserInfo(c.in), c.out) << c.in;
    }
}

TEST(SecretRedactor, RedactsQueryValuesAndListedSecrets) {
    EXPECT_EQ(SecretRedactor::redact("a?access_token=xyz\"&passkey=p'q", {}),
              "a?access_token=REDACTED\"&passkey=REDACTED'q");
    EXPECT_EQ(SecretRedactor::redact("key my key! and my%20key%21", {"", "my key!"}), "key REDACTED and REDACTED");
    EXPECT_EQ(SecretRedactor::redact("nothing here", {"absent"}), "nothing here");
    EXPECT_EQ(SecretRedactor::redactQueryValues("http://u:p@h/x?token=t"), "http://REDACTED@h/x?token=REDACTED");
    // Replacement works on the running text, placeholders included.
    EXPECT_EQ(SecretRedactor::redact("apikey=1", {"DACT"}), "apikey=REREDACTEDED");
}

TEST(SecretRedactor, RedactsTheCommonSecretFormsWithoutAList) {
    const std::pair<std::string, std::string> rows[] = {
        {"GET /api?api-key=k1&t=search", "GET /api?api-key=REDACTED&t=search"},
        {"header X-Api-Key=k2 refused", "header X-Api-Key=REDACTED refused"},
        {"https://t.example/announce.php?torrent_pass=abc&x=1",
         "https://t.example/announce.php?torrent_pass=REDACTED&x=1"},
        {"/rss?AuthKey=a1&RssKey=r1", "/rss?AuthKey=REDACTED&RssKey=REDACTED"},
        // A passkey inside a magnet's percent-encoded tracker address; what follows it stays.
        {"magnet:?xt=urn:btih:c12f&tr=https%3A%2F%2Ft.example%2Fannounce%3Fpasskey%3Dabc123%26uid%3D7&dn=x",
         "magnet:?xt=urn:btih:c12f&tr=https%3A%2F%2Ft.example%2Fannounce%3Fpasskey%3DREDACTED%26uid%3D7&dn=x"},
        {"tr=udp%3a%2f%2ft%2fa%3ftorrent_pass%3dZ9%2Fq", "tr=udp%3a%2f%2ft%2fa%3ftorrent_pass%3dREDACTED"},
        // JSON members, escapes inside the value included; other members stay.
        {R"({"apikey":"s3cr\"et","name":"Feed"})", R"({"apikey":"REDACTED","name":"Feed"})"},
        {R"({"Passkey" : "p1", "torrent_pass":"t"})", R"({"Passkey" : "REDACTED", "torrent_pass":"REDACTED"})"},
        {"nothing=secret here", "nothing=secret here"},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(SecretRedactor::redact(text, {}), expected) << text;
}

}  // namespace
}  // namespace pellora::base
