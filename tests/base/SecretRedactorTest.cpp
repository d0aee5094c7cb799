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
        // Two levels of percent-encoding down, as in a magnet quoted inside another address.
        {"u=https%253A%252F%252Ft%252Fa%253Fpasskey%253Dabc123%2526uid%253D7&x=1",
         "u=https%253A%252F%252Ft%252Fa%253Fpasskey%253DREDACTED%2526uid%253D7&x=1"},
        {"https://t.example/rss?sid=9f3a2b&cat=5 and SID%3Dz1%26q",
         "https://t.example/rss?sid=REDACTED&cat=5 and SID%3DREDACTED%26q"},
        {"inside=1&consider=2&PHPSESSID=3", "inside=1&consider=2&PHPSESSID=3"},
        // Credentials sent as request headers, as written in logs and error details.
        {"Authorization: Bearer eyJhbGciOi.J9x-y_z\nAccept: */*", "Authorization: Bearer REDACTED\nAccept: */*"},
        {"proxy-authorization:Basic dXNlcjpwYXNz, then", "proxy-authorization:Basic REDACTED, then"},
        {"AUTHORIZATION: opaque123", "AUTHORIZATION: REDACTED"},
        {"X-Api-Key: 0123abcd\r\nApi-Key:k9 X-Auth-Token:\tt7",
         "X-Api-Key: REDACTED\r\nApi-Key:REDACTED X-Auth-Token:\tREDACTED"},
        {R"({"Authorization":"Bearer abc","sid":"s1"})", R"({"Authorization":"REDACTED","sid":"REDACTED"})"},
        {"Unexpected token: } at 4; authorization failed", "Unexpected token: } at 4; authorization failed"},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(SecretRedactor::redact(text, {}), expected) << text;
}

TEST(SecretRedactor, RedactsPasskeysInAnnouncePathsAndLeavesOrdinaryPathsAlone) {
    const std::pair<std::string, std::string> rows[] = {
        {"http://tracker.example.org:2710/announce/0123456789abcdef0123456789abcdef",
         "http://tracker.example.org:2710/announce/REDACTED"},
        {"Tracker https://t.example/a1b2c3d4e5f60718293a4b5c6d7e8f90/announce said: unregistered torrent",
         "Tracker https://t.example/REDACTED/announce said: unregistered torrent"},
        {"udp://t.example:6969/9F8E7D6C5B4A39281706F5E4D3C2B1A0/Announce.php?uid=7",
         "udp://t.example:6969/REDACTED/Announce.php?uid=7"},
        {"https://t.example/announce/Ab_cd-3fghijklmnop/scrape", "https://t.example/announce/REDACTED/scrape"},
        {"magnet:?xt=urn:btih:c12f&tr=https%3A%2F%2Ft.example%2F0123456789abcdef0123456789abcdef%2Fannounce&dn=x",
         "magnet:?xt=urn:btih:c12f&tr=https%3A%2F%2Ft.example%2FREDACTED%2Fannounce&dn=x"},
        {"tr=http%3a%2f%2ft.example%2fannounce%2f0123456789abcdef0123",
         "tr=http%3a%2f%2ft.example%2fannounce%2fREDACTED"},
        // Ordinary trackers and paths stay as they are.
        {"udp://tracker.opentrackr.org:1337/announce", "udp://tracker.opentrackr.org:1337/announce"},
        {"https://t.example/tv/announce and /announce/scrape", "https://t.example/tv/announce and /announce/scrape"},
        {"https://t.example/announce/internationalization", "https://t.example/announce/internationalization"},
        {"https://example.com/news/announcements/2024-06-01T12",
         "https://example.com/news/announcements/2024-06-01T12"},
        {"https://example.com/0123456789abcdef0123/announcement",
         "https://example.com/0123456789abcdef0123/announcement"},
        {"https://t.example/announce/short123", "https://t.example/announce/short123"},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(SecretRedactor::redactQueryValues(text), expected) << text;
}

}  // namespace
}  // namespace pellora::base
