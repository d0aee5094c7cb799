/*
 * Covers the text side of the streaming server without any sockets: parsing a request head,
 * deciding whether the connection stays open, interpreting a Range header against a length, and
 * writing a response head. HTTPRequest::parse either returns a complete request or throws an
 * HTTPParseError, and the tests fix which fault is reported when a head could be refused for
 * several reasons. The range functions do not throw for bad input but answer with a value. Most
 * tests are tables, and the failing row is printed with the message.
 */
#include "core/streaming/ByteRangeSelection.hpp"
#include "core/streaming/HTTPRequest.hpp"
#include "core/streaming/HTTPResponseHead.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using Kind = HTTPParseError::Kind;

HTTPParseError parseFailure(const std::string& head) {
    try {
        HTTPRequest::parse(head);
    } catch (const HTTPParseError& error) {
        return error;
    }
    ADD_FAILURE() << "parsed: " << head;
    return HTTPParseError::malformed("parsed");
}

TEST(HTTPRequest, ParsesAMinimalHead) {
    const HTTPRequest request = HTTPRequest::parse(std::string("GET / HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/");
    EXPECT_TRUE(request.isHTTP11);
    EXPECT_TRUE(request.headers.empty());
    EXPECT_TRUE(request.keepAlive());

    // The target is kept as sent, with query and fragment. A header without a value is present and
    // empty, blanks around a value are trimmed while a tab inside it stays, and the first colon
    // ends the name, so "a:b" survives as a value. Names are looked up in lower case.
    const HTTPRequest full = HTTPRequest::parse(std::string(
        "HEAD /abc/file.mkv?x=1#f HTTP/1.0\r\nHost: 127.0.0.1:80\r\nX-Empty:\r\nX-Tab: a\tb \r\nX-Colon: a:b\r\n\r\n"));
    EXPECT_EQ(full.method, "HEAD");
    EXPECT_EQ(full.target, "/abc/file.mkv?x=1#f");
    EXPECT_FALSE(full.isHTTP11);
    EXPECT_EQ(full.header("host"), "127.0.0.1:80");
    EXPECT_EQ(full.header("x-empty"), "");
    EXPECT_EQ(full.header("x-tab"), "a\tb");
    EXPECT_EQ(full.header("x-colon"), "a:b");
}

TEST(HTTPRequest, DecidesKeepAlive) {
    struct Case {
        std::string version;
        std::string connection;  // empty: no header
        bool expected;
    };
    // Without a deciding token the version sets the default: open for 1.1, closed for 1.0. "close"
    // wins over "keep-alive" in the same list, empty list items are skipped, and an unrelated
    // token such as "Upgrade" leaves the default alone.
    const std::vector<Case> cases = {
        {"HTTP/1.1", "", true},
        {"HTTP/1.0", "", false},
        {"HTTP/1.0", "Keep-Alive", true},
        {"HTTP/1.1", "close", false},
        {"HTTP/1.1", "keep-alive, close", false},
        {"HTTP/1.0", "keep-alive, close", false},
        {"HTTP/1.0", " , keep-alive ,", true},
        {"HTTP/1.1", "Upgrade", true},
    };
    for (const auto& c : cases) {
        std::string head = "GET / " + c.version + "\r\n";
        if (!c.connection.empty()) head += "Connection: " + c.connection + "\r\n";
        head += "\r\n";
        EXPECT_EQ(HTTPRequest::parse(head).keepAlive(), c.expected) << head;
    }
}

TEST(HTTPRequest, EnforcesTheHeadLimits) {
    auto headOfSize = [](std::size_t size) {
        std::string head = "GET / HTTP/1.1\r\nX-Fill: ";
        // The text so far has 24 characters and 4 are reserved for the closing line breaks, so a
        // size of 16384 gets 16356 fill characters. The size must be at least 28, as the
        // subtraction is unsigned.
        head += std::string(size - head.size() - 4, 'a');
        head += "\r\n\r\n";
        return head;
    };
    EXPECT_NO_THROW(HTTPRequest::parse(headOfSize(16384)));
    // One byte more than the accepted 16384 is refused, so the limit is inclusive and counts the
    // final blank line.
    EXPECT_EQ(parseFailure(headOfSize(16385)).kind(), Kind::headerTooLarge);

    auto headWithLines = [](int headerLines) {
        std::string head = "GET / HTTP/1.1\r\n";
        // The numbered names are all different, so no two lines are joined and the header count
        // equals the line count: 64 pass and 65 do not.
        for (int i = 0; i < headerLines; ++i) head += "X-" + std::to_string(i) + ": v\r\n";
        return head + "\r\n";
    };
    EXPECT_EQ(HTTPRequest::parse(headWithLines(64)).headers.size(), 64u);
    EXPECT_EQ(parseFailure(headWithLines(65)).kind(), Kind::headerTooLarge);
}

TEST(HTTPRequest, RefusesBrokenHeadsWithTheFirstFault) {
    struct Case {
        std::string head;
        HTTPParseError expected;
    };
    // The order of checks shows in the rows. A head with two bare line feeds lacks its terminator
    // and is reported for that, while a properly ended head with one inside is reported as "bare
    // LF". The row with a zero byte needs its length of 26, since the text would otherwise end at
    // that byte. A well-formed but unknown version such as HTTP/2.0 differs from a misspelt one,
    // and a valid non-zero Content-Length is an unsupported body, whereas an empty or non-numeric
    // one is malformed.
    const std::vector<Case> cases = {
        {"GET / HTTP/1.1\r\nX: \x7f\r\n\r\n", HTTPParseError::malformed("illegal byte")},
        {"GET / HTTP/1.1\r\nX: caf\xc3\xa9\r\n\r\n", HTTPParseError::malformed("illegal byte")},
        {std::string("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 26), HTTPParseError::malformed("illegal byte")},
        {"GET / HTTP/1.1\r\n", HTTPParseError::malformed("terminator")},
        {"GET / HTTP/1.1\n\n", HTTPParseError::malformed("terminator")},
        {"GET / HTTP/1.1\nHost: a\r\n\r\n", HTTPParseError::malformed("bare LF")},
        {"GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", HTTPParseError::malformed("bare CR")},
        {"\r\n\r\n", HTTPParseError::malformed("empty request line")},
        {"\r\nGET / HTTP/1.1\r\n\r\n", HTTPParseError::malformed("empty request line")},
        {"GET  / HTTP/1.1\r\n\r\n", HTTPParseError::malformed("request line")},
        {"GET / HTTP/1.1 \r\n\r\n", HTTPParseError::malformed("request line")},
        {"GET\t/ HTTP/1.1\r\n\r\n", HTTPParseError::malformed("request line")},
        {"get / HTTP/1.1\r\n\r\n", HTTPParseError::malformed("method")},
        {"G3T / HTTP/1.1\r\n\r\n", HTTPParseError::malformed("method")},
        {"GET //x HTTP/1.1\r\n\r\n", HTTPParseError::malformed("target")},
        {"GET x HTTP/1.1\r\n\r\n", HTTPParseError::malformed("target")},
        {"GET http://h/ HTTP/1.1\r\n\r\n", HTTPParseError::malformed("target")},
        {"GET * HTTP/1.1\r\n\r\n", HTTPParseError::malformed("target")},
        {"GET / HTTP/2.0\r\n\r\n", HTTPParseError::unsupportedVersion()},
        {"GET / HTTP/1.2\r\n\r\n", HTTPParseError::unsupportedVersion()},
        {"GET / HTTP1.1\r\n\r\n", HTTPParseError::malformed("version")},
        {"GET / http/1.1\r\n\r\n", HTTPParseError::malformed("version")},
        {"GET / HTTP/1.1\r\nA: b\r\n\r\n\r\n", HTTPParseError::malformed("blank header line")},
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", HTTPParseError::malformed("header")},
        {"GET / HTTP/1.1\r\n: v\r\n\r\n", HTTPParseError::malformed("header")},
        {"GET / HTTP/1.1\r\nBad Name: v\r\n\r\n", HTTPParseError::malformed("header name")},
        {"GET / HTTP/1.1\r\nHost : v\r\n\r\n", HTTPParseError::malformed("header name")},
        {"GET / HTTP/1.1\r\n\tFolded: v\r\n\r\n", HTTPParseError::malformed("header name")},
        {"GET / HTTP/1.1\r\nHost: a\r\nHOST: b\r\n\r\n", HTTPParseError::malformed("duplicate host")},
        {"GET / HTTP/1.1\r\nRange: a\r\nrange: b\r\n\r\n", HTTPParseError::malformed("duplicate range")},
        {"GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\n", HTTPParseError::bodyNotSupported()},
        {"GET / HTTP/1.1\r\nContent-Length:\r\n\r\n", HTTPParseError::malformed("content-length")},
        {"GET / HTTP/1.1\r\nContent-Length: 0x\r\n\r\n", HTTPParseError::malformed("content-length")},
        {"GET / HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n", HTTPParseError::bodyNotSupported()},
    };
    for (const auto& c : cases) {
        // Compares the whole error and not just its kind, as most rows share the kind malformed.
        EXPECT_EQ(parseFailure(c.head), c.expected) << c.head;
    }
}

TEST(HTTPRequest, JoinsRepeatedHeadersOutsideTheOnceOnlySet) {
    // Repeated names are joined in order with a comma, whatever their case, unlike Host and Range,
    // which may not repeat. A length of "000" is zero and so means no body, yet the value is kept
    // as written.
    const auto request = HTTPRequest::parse(
        std::string("GET / HTTP/1.1\r\nAccept: a\r\nACCEPT: b\r\nContent-Length: 000\r\nName-Only:\r\n\r\n"));
    EXPECT_EQ(request.header("accept"), "a, b");
    EXPECT_EQ(request.header("content-length"), "000");
    EXPECT_EQ(request.header("name-only"), "");
    EXPECT_NO_THROW(HTTPRequest::parse(std::string("GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n")));
    EXPECT_NO_THROW(HTTPRequest::parse(std::string("POST / HTTP/1.1\r\n\r\n")));
}

TEST(ByteRangeSelection, InterpretsRangesAgainstTheLength) {
    using S = ByteRangeSelection;
    struct Case {
        std::optional<std::string> header;
        std::int64_t length;
        S expected;
    };
    // Ranges are half-open, so the inclusive 0-499 becomes 0 to 500. A suffix counts from the end:
    // -100 of 1000 starts at 900, and -5000 is cut to start at 0. Headers that are malformed,
    // reversed, in another unit or list several ranges are ignored and select the whole content. A
    // valid range that covers no byte, such as one starting at 1000 of 1000, is unsatisfiable
    // instead.
    const std::vector<Case> cases = {
        {std::nullopt, 1000, S::whole()},
        {"bytes=0-499", 1000, S::range(0, 500)},
        {"bytes=500-", 1000, S::range(500, 1000)},
        {"bytes=900-5000", 1000, S::range(900, 1000)},
        {"bytes=-100", 1000, S::range(900, 1000)},
        {"bytes=-5000", 1000, S::range(0, 1000)},
        {"bytes=1000-", 1000, S::unsatisfiable()},
        {"bytes=-0", 1000, S::unsatisfiable()},
        {"bytes=5-3", 1000, S::whole()},
        {"bytes=0-1,5-6", 1000, S::whole()},
        {"items=0-1", 1000, S::whole()},
        {"bytes=a-1", 1000, S::whole()},
        {"bytes=-", 1000, S::whole()},
        {"bytes=5", 1000, S::whole()},
        {"bytes=0-x", 1000, S::whole()},
        {" BYTES= 10 - 20 ", 1000, S::range(10, 21)},
        {"bytes=0-", 0, S::unsatisfiable()},
        {"bytes=-1", 0, S::unsatisfiable()},
        {"bytes=99999999999999999999-", 1000, S::unsatisfiable()},
        {"bytes=0-99999999999999999999", 1000, S::range(0, 1000)},
    };
    for (const auto& c : cases) {
        // The view points into the row's own string, which outlives the call.
        const auto header = c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
        EXPECT_EQ(parseByteRange(header, c.length), c.expected) << c.header.value_or("(none)");
    }
}

TEST(ByteRangeSelection, ParsesDecimalDigitsStrictly) {
    EXPECT_EQ(parseDecimalDigits("0"), 0);
    EXPECT_EQ(parseDecimalDigits("00042"), 42);
    EXPECT_EQ(parseDecimalDigits("9223372036854775807"), INT64_MAX);
    // A number too large for 64 bits is capped at INT64_MAX and not rejected. This fits the range
    // table, where a huge start lies past the end and a huge end is cut to the length. Signs,
    // blanks and empty text give nullopt.
    EXPECT_EQ(parseDecimalDigits("9223372036854775808"), INT64_MAX);
    EXPECT_EQ(parseDecimalDigits(""), std::nullopt);
    EXPECT_EQ(parseDecimalDigits("+1"), std::nullopt);
    EXPECT_EQ(parseDecimalDigits(" 1"), std::nullopt);
}

TEST(HTTPResponseHead, WritesStatusLineHeadersAndBlankLine) {
    EXPECT_EQ(httpResponseHead(206, {{"Accept-Ranges", "bytes"}}),
              "HTTP/1.1 206 Partial Content\r\nAccept-Ranges: bytes\r\n\r\n");
    // A code without a known phrase gets the word "Status", and the blank line is written even
    // when there are no headers.
    EXPECT_EQ(httpResponseHead(299, {}), "HTTP/1.1 299 Status\r\n\r\n");
    EXPECT_EQ(httpReasonPhrase(431), "Request Header Fields Too Large");
    EXPECT_EQ(httpReasonPhrase(505), "HTTP Version Not Supported");
}

}  // namespace
}  // namespace pellora::core
