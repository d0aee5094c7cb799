#include "base/Url.hpp"

#include <gtest/gtest.h>

#include "base/LenientUrl.hpp"

namespace pellora::base {
namespace {

using Opt = std::optional<std::string>;
const Opt none = std::nullopt;

struct ParseCase {
    const char* text;
    Opt scheme, userInfo, host, port;
    std::string path;
    Opt query, fragment;
};

TEST(Url, KeepsEveryComponentAsWritten) {
    const ParseCase cases[] = {
        {"http://h/", "http", none, "h", none, "/", none, none},
        {"http://h/?", "http", none, "h", none, "/", "", none},
        {"http://h/#", "http", none, "h", none, "/", none, ""},
        {"http://h?#", "http", none, "h", none, "", "", ""},
        {"http://h", "http", none, "h", none, "", none, none},
        {"HTTP://Example.COM:/A/./b/../", "HTTP", none, "Example.COM", "", "/A/./b/../", none, none},
        {"https://user:pa%20ss@indexer.example:9117/api%2Fv2/?t=caps&apikey=a%2Bb#top", "https", "user:pa%20ss",
         "indexer.example", "9117", "/api%2Fv2/", "t=caps&apikey=a%2Bb", "top"},
        {"http://@h/", "http", "", "h", none, "/", none, none},
        {"http://[::1]:9696/prowlarr/", "http", none, "[::1]", "9696", "/prowlarr/", none, none},
        {"http://[fe80::1%25eth0]/", "http", none, "[fe80::1%25eth0]", none, "/", none, none},
        {"http://[v7.abc:def]/", "http", none, "[v7.abc:def]", none, "/", none, none},
        {"http://127.0.0.1:080", "http", none, "127.0.0.1", "080", "", none, none},
        {"magnet:?xt=urn:btih:ABC&dn=A+B%20C", "magnet", none, none, none, "", "xt=urn:btih:ABC&dn=A+B%20C", none},
        {"file:///tmp/a%20b", "file", none, "", none, "/tmp/a%20b", none, none},
        {"mailto:someone@example.com", "mailto", none, none, none, "someone@example.com", none, none},
        {"urn:isbn:0451450523", "urn", none, none, none, "isbn:0451450523", none, none},
        {"//cdn.example/x?y", none, none, "cdn.example", none, "/x", "y", none},
        {"../a/b?c#d", none, none, none, none, "../a/b", "c", "d"},
        {"./a:b", none, none, none, none, "./a:b", none, none},
        {"?only", none, none, none, none, "", "only", none},
        {"", none, none, none, none, "", none, none},
        {"http://h/a?b?c#d?e/f", "http", none, "h", none, "/a", "b?c", "d?e/f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = Url::parse(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->userInfo, c.userInfo);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->query, c.query);
        EXPECT_EQ(url->fragment, c.fragment);
        EXPECT_EQ(url->toString(), c.text);
        EXPECT_TRUE(url->isValid());
    }
}

TEST(Url, DecodedAccessors) {
    const auto url = Url::parse("https://us%65r:p%40ss:w@[::1]:9117/a%2Fb/%C3%BC?x=1");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->user(), "user");
    EXPECT_EQ(url->password(), "p@ss:w");
    EXPECT_EQ(url->decodedHost(), "::1");
    EXPECT_EQ(url->portNumber(), 9117);
    EXPECT_EQ(url->path, "/a%2Fb/%C3%BC");
    EXPECT_EQ(url->decodedPath(), "/a/b/\xC3\xBC");
    EXPECT_EQ(url->lowercaseScheme(), "https");

    EXPECT_EQ(Url::parse("http://h:99999/")->portNumber(), std::nullopt);
    EXPECT_EQ(Url::parse("http://h:/")->portNumber(), std::nullopt);
    EXPECT_EQ(Url::parse("http://u@h/")->password(), std::nullopt);
    // Bytes that are not UTF-8 are left encoded rather than decoded into garbage.
    EXPECT_EQ(Url::parse("http://h/%FF")->decodedPath(), "/%FF");
}

TEST(Url, RejectsWhatTheGrammarForbids) {
    for (const char* text :
         {"http://h/a b", "http://h/\xC3\xBC", "http://[::1/", "http://[::1]x/", "http://[1:2:3]/", "http://h:80a/",
          "http://h:80:90/", "http://a@b@c/", "1http://x/", ":nothing", "a b:c", "http://h/%zz", "http://h/%4",
          "http://h/?q=%", "http://h/#a#b", "http://h^/", "http://[v.x]/", "http://[::1%eth0]/", "ab:c d"}) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
}

// Addresses as sites and feeds write them: what RFC 3986 forbids is escaped, nothing else moves.
TEST(Url, LenientParseEscapesWhatSitesWriteRaw) {
    const std::pair<const char*, const char*> rows[] = {
        {"http://itorrents.test/torrent/C12FE1C06BBA254A9DC9F519B335AA7C1367A88A.torrent"
         "?title=The-Expanse-2x04-(720p-HDTV-x264-SVA)[VTV]",
         "http://itorrents.test/torrent/C12FE1C06BBA254A9DC9F519B335AA7C1367A88A.torrent"
         "?title=The-Expanse-2x04-(720p-HDTV-x264-SVA)%5BVTV%5D"},
        {"magnet:?xt=urn:btih:C12FE1C06BBA254A9DC9F519B335AA7C1367A88A&dn=Show.S03E07.720p.HDTV.x264-SVA[ettv]"
         "&tr=udp%3A%2F%2Ftracker.test%3A1337%2Fannounce&tr=http://tracker.test/announce",
         "magnet:?xt=urn:btih:C12FE1C06BBA254A9DC9F519B335AA7C1367A88A&dn=Show.S03E07.720p.HDTV.x264-SVA%5Bettv%5D"
         "&tr=udp%3A%2F%2Ftracker.test%3A1337%2Fannounce&tr=http://tracker.test/announce"},
        {"https://site.test/Show Name [1080p]/", "https://site.test/Show%20Name%20%5B1080p%5D/"},
        {"https://site.test/a|b^c`d{e}\\f\"g<h>", "https://site.test/a%7Cb%5Ec%60d%7Be%7D%5Cf%22g%3Ch%3E"},
        {"https://site.test/100%/ok%20", "https://site.test/100%25/ok%20"},
        {"https://site.test/Caf\xC3\xA9?q=\xC3\xA9", "https://site.test/Caf%C3%A9?q=%C3%A9"},
        {"https://site.test/p#top#more", "https://site.test/p#top%23more"},
        {"  https://site.test/\nsplit\t/path \r\n", "https://site.test/split/path"},
        {"http://[::1]:8080/a[1]", "http://[::1]:8080/a%5B1%5D"},
        {"http://us er:p@ss@host.test/", "http://us%20er:p%40ss@host.test/"},
        {"/dl/Show [x].torrent", "/dl/Show%20%5Bx%5D.torrent"},
        {"https://site.test/already%5Bfine%5D?x=1&y=2", "https://site.test/already%5Bfine%5D?x=1&y=2"},
    };
    for (const auto& [text, expected] : rows) {
        const auto url = parseLenientUrl(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->toString(), expected) << text;
    }
    // A magnet keeps every parameter, with its values reading back as written.
    const auto magnet = *parseLenientUrl(rows[1].first);
    const auto items = *magnet.queryItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].value, "Show.S03E07.720p.HDTV.x264-SVA[ettv]");
    EXPECT_EQ(items[2].value, "udp://tracker.test:1337/announce");
    EXPECT_EQ(items[3].value, "http://tracker.test/announce");
    // A host is never repaired, and a strict address comes back as it was.
    for (const char* text : {"http://exa mple.test/", "http://[::1/", "http://h:80a/"}) {
        EXPECT_FALSE(parseLenientUrl(text)) << text;
    }
    for (const char* text : {"http://h/a?b#c", "magnet:?xt=urn:btih:abc", "mailto:x@y.test", "//h/p", "a/b"}) {
        EXPECT_EQ(parseLenientUrl(text), Url::parse(text)) << text;
    }
}

TEST(Url, BuiltComponentsAreChecked) {
    Url url = *Url::parse("http://h");
    url.path = "api";  // a path after an authority must start with "/"
    EXPECT_FALSE(url.isValid());
    url.path = "/api v1";
    EXPECT_FALSE(url.isValid());
    url.path = "/api%20v1";
    EXPECT_TRUE(url.isValid());

    Url relative;
    relative.path = "a:b/c";  // would read as a scheme
    EXPECT_FALSE(relative.isValid());
    relative.path = "//x";  // would read as an authority
    EXPECT_FALSE(relative.isValid());
    relative.path = "x";
    relative.port = "80";  // a port needs a host
    EXPECT_FALSE(relative.isValid());
}

TEST(Url, PercentEncoding) {
    EXPECT_EQ(percentEncode("a b&c=d+e/\xC3\xBC~-._,:"), "a%20b%26c%3Dd%2Be%2F%C3%BC~-._%2C%3A");
    EXPECT_EQ(percentEncode("a b/c:d@e;f", UrlCharset::path), "a%20b/c:d@e;f");
    EXPECT_EQ(percentEncode("a/b", UrlCharset::pathSegment), "a%2Fb");
    EXPECT_EQ(percentEncode("x=1&y+z?", UrlCharset::query), "x=1&y+z?");
    EXPECT_EQ(percentEncode("x=1&y+z? #", UrlCharset::queryItem), "x%3D1%26y%2Bz?%20%23");
    EXPECT_EQ(percentEncode(std::string_view("\0\x7F", 2)), "%00%7F");

    EXPECT_EQ(percentDecode("a%20b+c%2b%2B"), "a b+c++");
    EXPECT_EQ(percentDecode("%C3%BC"), "\xC3\xBC");
    EXPECT_EQ(percentDecode("%FF"), "\xFF");
    EXPECT_EQ(percentDecodeUtf8("%FF"), std::nullopt);
    EXPECT_EQ(percentDecodeUtf8("%ED%A0%80"), std::nullopt);  // a UTF-16 surrogate
    EXPECT_EQ(percentDecodeUtf8("%F0%9F%8E%AC"), "\xF0\x9F\x8E\xAC");
    for (const char* malformed : {"%", "%4", "a%zz", "%%41", "%G0"}) {
        EXPECT_EQ(percentDecode(malformed), std::nullopt) << malformed;
    }
}

TEST(Url, ReadsQueryItems) {
    EXPECT_EQ(Url::parse("http://h/")->queryItems(), std::nullopt);
    EXPECT_EQ(Url::parse("http://h/?")->queryItems(), std::vector<UrlQueryItem>{});

    const auto items = Url::parse("magnet:?xt=urn%3Abtih%3AABC&dn=A+B%20C&tr&e=&=v&&x=a=b&bad=%FF")->queryItems();
    const std::vector<UrlQueryItem> expected{
        {"xt", "urn:btih:ABC"}, {"dn", "A+B C"}, {"tr", std::nullopt}, {"e", ""}, {"", "v"},
        {"", std::nullopt},     {"x", "a=b"},    {"bad", "%FF"},
    };
    EXPECT_EQ(items, expected);
    EXPECT_EQ(Url::parse("http://h/?a=%41")->percentEncodedQueryItems(), (std::vector<UrlQueryItem>{{"a", "%41"}}));
}

TEST(Url, BuildsQueryItems) {
    Url url = *Url::parse("https://tracker.example/api?old=1#frag");
    url.setQueryItems({{"t", "search"}, {"q", "Show & Tell = 1+1 \xC3\xBC/"}, {"flag", std::nullopt}, {"e", ""}});
    EXPECT_EQ(url.query, "t=search&q=Show%20%26%20Tell%20%3D%201%2B1%20%C3%BC/&flag&e=");
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.queryItems(),
              (std::vector<UrlQueryItem>{
                  {"t", "search"}, {"q", "Show & Tell = 1+1 \xC3\xBC/"}, {"flag", std::nullopt}, {"e", ""}}));
    url.setQueryItems({});
    EXPECT_EQ(url.query, std::nullopt);
    EXPECT_EQ(url.toString(), "https://tracker.example/api#frag");
}

TEST(Url, ResolvesTheRfc3986Examples) {
    const Url base = *Url::parse("http://a/b/c/d;p?q");
    const std::pair<const char*, const char*> cases[] = {
        // Normal examples.
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [reference, expected] : cases) {
        const auto parsed = Url::parse(reference);
        ASSERT_TRUE(parsed) << reference;
        EXPECT_EQ(base.resolve(*parsed).toString(), expected) << reference;
    }
    // A base with an authority and no path merges under "/"; user info and port carry over.
    EXPECT_EQ(Url::parse("http://u@a:81")->resolve(*Url::parse("g?x")).toString(), "http://u@a:81/g?x");
    EXPECT_EQ(Url::parse("http://a/b")->resolve(*Url::parse("?")).toString(), "http://a/b?");
    // Removing dot segments must not leave a path that would read as an authority.
    EXPECT_EQ(Url::parse("a:/b")->resolve(*Url::parse("..//x")).toString(), "a:/.//x");
    EXPECT_EQ(base.resolve(*Url::parse("mailto:/..//x")).toString(), "mailto:/.//x");
}

}  // namespace
}  // namespace pellora::base
