/*
 * Runs the streaming server against real sockets on the loopback interface and checks what it
 * answers, byte for byte. A test registers a byte source with a harness, gets back an endpoint
 * holding a token and a URL, and sends raw HTTP text to the harness's port. Bodies are compared
 * with a pattern computed from the file offset, so a wrong offset shows as well as a wrong length.
 * Sources that park or fail their reads, and pieces completed by hand, put a connection into a
 * known state before the test revokes, stops or disconnects. Where timing matters, a test first
 * waits for that state and only then acts.
 */
#include "core/streaming/FileByteSource.hpp"
#include "core/streaming/GrowingFileByteSource.hpp"
#include "core/streaming/ServerConnection.hpp"
#include "core/streaming/StreamServer.hpp"
#include "core/streaming/support/FakePieceProvider.hpp"
#include "core/streaming/support/StreamTestSupport.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <asio/write.hpp>

#include "support/TempDir.hpp"
#include "support/TestConstants.hpp"

namespace pellora::core {
namespace {

using test::getRequest;
using test::RawClient;
using test::ScriptedSource;
using test::ServerHarness;

using test::kMiB;

// Gives a test its own directory, server and registered ten-byte file. Members are destroyed in
// reverse order, so the harness goes before the directory that holds the file it serves.
class StreamServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The length of ten is built into the expectations: totals such as "bytes 0-1/10" and the
        // suffix range that starts at offset 7 depend on it.
        test::writePatternFile(m_dir / "clip.mp4", 10);
        m_endpoint = m_harness.registerSource(std::make_shared<FileByteSource>(m_dir / "clip.mp4"), "clip.mp4");
        // The port can be read only after the registration, since the server binds nothing before
        // its first stream.
        m_port = m_harness.port();
    }

    std::string target() const { return test::targetOf(m_endpoint); }

    pellora::test::TempDir m_dir;
    ServerHarness m_harness;
    StreamEndpoint m_endpoint;
    std::uint16_t m_port = 0;
};

TEST_F(StreamServerTest, ServesTheWholeFileAndKeepsTheConnection) {
    RawClient client(m_port);
    client.send(getRequest(target(), m_port));
    const auto whole = client.readResponse();
    EXPECT_EQ(whole.status, 200);
    // The names are compared as an ordered list, so this fixes their order too and shows that no
    // Connection header is sent while the connection is kept.
    EXPECT_EQ(whole.headerNames(), (std::vector<std::string>{"Accept-Ranges", "Content-Type", "Cache-Control",
                                                             "X-Content-Type-Options", "Content-Length"}));
    EXPECT_EQ(whole.header("Content-Type"), "video/mp4");
    EXPECT_EQ(whole.header("Content-Length"), "10");
    EXPECT_EQ(whole.body, test::patternBytes(0, 10));

    // Reusing the client is the check that the connection was kept. Both ends of a range are
    // inclusive, so 0-1 is two bytes.
    client.send(getRequest(target(), m_port, "Range: bytes=0-1\r\n"));
    const auto part = client.readResponse();
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.header("Content-Range"), "bytes 0-1/10");
    EXPECT_EQ(part.header("Content-Length"), "2");
    EXPECT_EQ(part.body, test::patternBytes(0, 2));

    // The last valid offset of ten bytes is 9, so a range starting at 10 cannot be met. The answer
    // carries the total length in Content-Range and leaves the connection open for the next
    // request.
    client.send(getRequest(target(), m_port, "Range: bytes=10-\r\n"));
    const auto unsatisfiable = client.readResponse();
    EXPECT_EQ(unsatisfiable.status, 416);
    EXPECT_EQ(unsatisfiable.header("Content-Type"), "");
    EXPECT_EQ(unsatisfiable.header("Content-Range"), "bytes */10");
    EXPECT_EQ(unsatisfiable.header("Content-Length"), "0");

    // A HEAD answer announces ten bytes but sends none. Passing true makes the client stop after
    // the head; otherwise it would wait for a body that does not come.
    client.send(getRequest(target(), m_port, {}, "HEAD"));
    const auto head = client.readResponse(true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "10");

    client.send(getRequest(target(), m_port, "Connection: close\r\n"));
    const auto last = client.readResponse();
    // Connection takes the fifth place, the one Content-Length has in the first answer of this
    // test.
    EXPECT_EQ(last.headerNames()[4], "Connection");
    EXPECT_EQ(last.header("Connection"), "close");
    EXPECT_EQ(last.body, test::patternBytes(0, 10));
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(StreamServerTest, RefusesForeignHostsAndOrigins) {
    // The headers are raw lines, each with its own line end; an empty string means a request
    // without a Host.
    struct Case {
        std::string headers;
        int status;
    };
    // A Host must name this server's exact port and compares without regard to case. An Origin is
    // judged by its host alone: https and port 9999 pass on localhost. The IPv6 loopback address
    // is accepted as an Origin but refused as a Host.
    const std::vector<Case> cases = {
        {"", 403},
        {"Host: 127.0.0.1\r\n", 403},
        {fmt::format("Host: 127.0.0.1:{}\r\n", m_port + 1), 403},
        {fmt::format("Host: [::1]:{}\r\n", m_port), 403},
        {fmt::format("Host: evil.example:{}\r\n", m_port), 403},
        {fmt::format("Host: LOCALHOST:{}\r\n", m_port), 200},
        {fmt::format("Host: 127.0.0.1:{}\r\nOrigin: https://localhost:9999\r\n", m_port), 200},
        {fmt::format("Host: 127.0.0.1:{}\r\nOrigin: http://[::1]\r\n", m_port), 200},
        {fmt::format("Host: 127.0.0.1:{}\r\nOrigin: null\r\n", m_port), 403},
        {fmt::format("Host: 127.0.0.1:{}\r\nOrigin: http://rebind.example\r\n", m_port), 403},
    };
    for (const auto& c : cases) {
        // A refusal closes the connection, so each case needs a client of its own.
        RawClient client(m_port);
        // The head is put together by hand because getRequest supplies a valid Host itself, which
        // would hide the cases where it is absent or wrong.
        client.send(fmt::format("GET {} HTTP/1.1\r\n{}\r\n", target(), c.headers));
        const auto response = client.readResponse();
        EXPECT_EQ(response.status, c.status) << c.headers;
        if (c.status == 403) {
            EXPECT_EQ(response.body, "Forbidden");
            EXPECT_EQ(response.header("Connection"), "close");
            EXPECT_TRUE(client.closedByServer());
        }
    }
}

// On HTTP/1.1 neither a refused method nor an unknown token ends the connection: one client sends
// every request up to the HTTP/1.0 one.
TEST_F(StreamServerTest, AnswersWrongMethodsAndTokens) {
    RawClient client(m_port);
    client.send(getRequest(target(), m_port, {}, "POST"));
    const auto post = client.readResponse();
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.header("Allow"), "GET, HEAD");
    EXPECT_EQ(post.body, "Method Not Allowed");
    EXPECT_EQ(post.header("Connection"), "");

    const std::string token = m_endpoint.token;
    std::string upper = token;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char may hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // In order: a token of 31 characters, one of 32 whose last is not a hexadecimal digit, a
    // well-formed token that was not registered, and a path without a token. All get the same 404,
    // so the answer does not tell a malformed token from an unknown one.
    for (const std::string& bad : {"/" + token.substr(1) + "/clip.mp4", "/" + token.substr(0, 31) + "g/clip.mp4",
                                   std::string("/0123456789abcdef0123456789abcdef/clip.mp4"), std::string("/")}) {
        client.send(getRequest(bad, m_port));
        const auto missing = client.readResponse();
        EXPECT_EQ(missing.status, 404) << bad;
        EXPECT_EQ(missing.body, "Not Found");
    }
    // The length of 9 is that of "Not Found", announced although a HEAD answer leaves the body
    // out.
    client.send(getRequest("/" + token.substr(0, 31) + "x", m_port, {}, "HEAD"));
    const auto headMissing = client.readResponse(true);
    EXPECT_EQ(headMissing.status, 404);
    EXPECT_EQ(headMissing.header("Content-Length"), "9");

    // Only the token selects the stream: its case, the file name after it and the query make no
    // difference.
    client.send(getRequest("/" + upper + "/any-name.bin?x=1", m_port));
    EXPECT_EQ(client.readResponse().status, 200);

    // The same refusal over HTTP/1.0 does end the connection, since that version does not keep it
    // by default.
    RawClient old(m_port);
    old.send(getRequest(target(), m_port, {}, "POST", "HTTP/1.0"));
    const auto closing = old.readResponse();
    EXPECT_EQ(closing.status, 405);
    EXPECT_EQ(closing.header("Connection"), "close");
    EXPECT_TRUE(old.closedByServer());
}

TEST_F(StreamServerTest, AnswersPipelinedAndTrickledRequestsInOrder) {
    RawClient client(m_port);
    // Both requests go out in one send, so the second is already waiting while the first is
    // answered. The ranges differ in length and content, so swapped or lost answers would show.
    client.send(getRequest(target(), m_port, "Range: bytes=0-3\r\n") +
                getRequest(target(), m_port, "Range: bytes=4-9\r\n"));
    EXPECT_EQ(client.readResponse().body, test::patternBytes(0, 4));
    EXPECT_EQ(client.readResponse().body, test::patternBytes(4, 6));

    // A range without a start counts from the end: the last three of ten bytes are offsets 7 to 9.
    const std::string request = getRequest(target(), m_port, "Range: bytes=-3\r\n");
    // Sending one byte at a time lets the head arrive in many parts, with its line ends split
    // between them.
    for (const char c : request) client.send(std::string(1, c));
    const auto trickled = client.readResponse();
    EXPECT_EQ(trickled.status, 206);
    EXPECT_EQ(trickled.body, test::patternBytes(7, 3));
}

TEST_F(StreamServerTest, AnswersBrokenHeadsAndCloses) {
    const std::string host = fmt::format("Host: 127.0.0.1:{}\r\n", m_port);
    // Builds a head of exactly the given size. The four bytes subtracted are the two closing line
    // ends. The size must exceed the fixed part, or the unsigned subtraction wraps round.
    auto headOfSize = [&](std::size_t size) {
        std::string head = "GET " + target() + " HTTP/1.1\r\n" + host + "X-Fill: ";
        head += std::string(size - head.size() - 4, 'a');
        return head + "\r\n\r\n";
    };
    // The Host line counts as the first header, so the loop starts at 1: for 64 it adds X-1 to
    // X-63.
    auto headWithLines = [&](int headerLines) {
        std::string head = "GET " + target() + " HTTP/1.1\r\n" + host;
        for (int i = 1; i < headerLines; ++i) head += fmt::format("X-{}: v\r\n", i);
        return head + "\r\n";
    };
    struct Case {
        std::string bytes;
        int status;
    };
    // The limits are tested on both sides: 16384 bytes and 64 header lines pass, one more of
    // either gets 431. The third case has no line end at all, so the size must be checked before a
    // head is complete. The rest are a bare carriage return, a bare line feed, a repeated Host, an
    // unsupported version and a request with a body.
    const std::vector<Case> cases = {
        {headOfSize(16384), 200},
        {headOfSize(16385), 431},
        {std::string(16385, 'a'), 431},
        {headWithLines(64), 200},
        {headWithLines(65), 431},
        {"GET " + target() + " HTTP/1.1\r\n" + host + "X: a\rb\r\n\r\n", 400},
        {"GET " + target() + " HTTP/1.1\n" + host + "\r\n\r\n", 400},
        {"GET " + target() + " HTTP/1.1\r\n" + host + host + "\r\n", 400},
        {"GET " + target() + " HTTP/2.0\r\n" + host + "\r\n", 505},
        {"GET " + target() + " HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nabc", 501},
    };
    for (const auto& c : cases) {
        RawClient client(m_port);
        client.send(c.bytes);
        const auto response = client.readResponse();
        // Only the first 80 characters go into the message, since some heads are over 16 KiB long.
        EXPECT_EQ(response.status, c.status) << c.bytes.substr(0, 80);
        if (c.status != 200) {
            EXPECT_EQ(response.body, httpReasonPhrase(c.status));
            EXPECT_EQ(response.header("Connection"), "close");
            EXPECT_TRUE(client.closedByServer());
        }
    }
}

TEST_F(StreamServerTest, AnswersARequestFollowedByTheEndOfInput) {
    RawClient client(m_port);
    // The client closes its sending side straight after the request. The end of input must not
    // cost it the answer, but no further request can come, so the server closes afterwards.
    client.sendThenFinish(getRequest(target(), m_port));
    EXPECT_EQ(client.readResponse().body, test::patternBytes(0, 10));
    EXPECT_TRUE(client.closedByServer());
}

TEST(StreamServer, ClosesAfterAnEmptyBody) {
    pellora::test::TempDir dir;
    // A file of no bytes still gets a 200 with a length of 0. The request does not ask for a
    // close, yet the server closes after the answer.
    test::writePatternFile(dir / "empty.mkv", 0);
    ServerHarness harness;
    const auto endpoint = harness.registerSource(std::make_shared<FileByteSource>(dir / "empty.mkv"), "empty.mkv");
    RawClient client(harness.port());
    client.send(getRequest(test::targetOf(endpoint), harness.port()));
    const auto response = client.readResponse();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "video/x-matroska");
    EXPECT_EQ(response.header("Content-Length"), "0");
    EXPECT_TRUE(client.closedByServer());
}

TEST(StreamServer, PrioritisesAheadOfTheReader) {
    // The second request follows checks of 20 MiB that take seconds under a sanitizer on a busy
    // machine; the server's head time-out must not close the connection meanwhile.
    ServerHarness harness(core::StreamServer::defaultChunkSize, 256, std::chrono::minutes(5));
    auto source = std::make_shared<ScriptedSource>(30 * kMiB);
    const auto endpoint = harness.registerSource(source, "movie.mkv");
    RawClient client(harness.port());
    // The start is deliberately not on a MiB boundary, so the expected calls show that the windows
    // are counted from the range's start, not from the start of the file.
    const std::int64_t start = 1000;
    client.send(getRequest(test::targetOf(endpoint), harness.port(),
                           fmt::format("Range: bytes={}-{}\r\n", start, start + 20 * kMiB - 1)));
    const auto response = client.readResponse();
    // The size is asserted first, so a short body ends the test here instead of going on to the
    // checks below.
    ASSERT_EQ(response.body.size(), static_cast<std::size_t>(20 * kMiB));
    EXPECT_EQ(response.body, test::patternBytes(start, 20 * kMiB));
    // Each pair is an offset and a length. The window is 8 MiB and moves on every 4 MiB; the last
    // is cut to 4 MiB because 16 + 4 reaches the end of the 20 MiB range. Nothing beyond the range
    // is asked for, although the source has 30 MiB.
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {{start, 8 * kMiB},
                                                                         {start + 4 * kMiB, 8 * kMiB},
                                                                         {start + 8 * kMiB, 8 * kMiB},
                                                                         {start + 12 * kMiB, 8 * kMiB},
                                                                         {start + 16 * kMiB, 4 * kMiB}};
    EXPECT_EQ(source->prioritizeCalls(), expected);
    // The chunks went through the connection's two buffers: only the first two reads allocated,
    // and a second answer on the connection allocates nothing.
    EXPECT_EQ(source->readsThatAllocated(), 2);
    client.send(getRequest(test::targetOf(endpoint), harness.port(), "Range: bytes=0-999999\r\n"));
    EXPECT_EQ(client.readResponse().body, test::patternBytes(0, 1000000));
    EXPECT_EQ(source->readsThatAllocated(), 2);
}

TEST(StreamServer, CutsTheBodyShortWhenAReadFails) {
    ServerHarness harness(4096);
    auto source = std::make_shared<ScriptedSource>(100000);
    // Reads are counted from zero: 0, 1 and 2 succeed with 4096 bytes each, so 12288 bytes arrive
    // before the failure.
    source->failRead(3);
    const auto endpoint = harness.registerSource(source, "movie.mkv");
    RawClient client(harness.port());
    client.send(getRequest(test::targetOf(endpoint), harness.port()));
    // Reading up to the close is needed here, because a reader that trusts Content-Length would
    // wait for 100000 bytes.
    const std::string received = client.readToEnd();
    const auto headEnd = received.find("\r\n\r\n");
    // Must stop the test when no head end is found: npos + 4 wraps round to 3, and the comparison
    // below would run on the wrong part.
    ASSERT_NE(headEnd, std::string::npos);
    // The full length was announced before the read failed, so closing early is the only way left
    // to tell the client that the body is incomplete.
    EXPECT_NE(received.find("Content-Length: 100000"), std::string::npos);
    EXPECT_EQ(received.substr(headEnd + 4), test::patternBytes(0, 3 * 4096));
}

TEST(StreamServer, RevokingClosesAConnectionWhoseReadIsParked) {
    ServerHarness harness;
    auto source = std::make_shared<ScriptedSource>(1 * kMiB);
    source->parkReads();
    auto parked = source->parked();
    const auto endpoint = harness.registerSource(source, "movie.mkv");
    RawClient client(harness.port());
    client.send(getRequest(test::targetOf(endpoint), harness.port()));
    // The head arrives although no read has finished, so the server sends it without waiting for
    // the first bytes.
    const auto head = client.readResponse(true);
    EXPECT_EQ(head.status, 200);
    // Without this wait the revoke could come before the read has begun, and the test would no
    // longer cover a read in progress.
    parked.wait();
    EXPECT_EQ(harness.await(harness.server().connectionCount()), 1u);
    harness.await(harness.server().revoke(endpoint.token));
    EXPECT_EQ(harness.await(harness.server().registrationCount()), 0u);
    // The head was already taken from the socket, so an empty rest means that no body byte was
    // sent before the close.
    EXPECT_EQ(client.readToEnd(), "");
    harness.waitForConnectionCount(0);
}

// Connections run on threads of their own: stopping returns only once each has ended, so the
// caller's executor can go right after it.
TEST(StreamServer, StopReturnsOnceEveryConnectionHasEnded) {
    ServerHarness harness;
    auto source = std::make_shared<ScriptedSource>(1 * kMiB);
    source->parkReads();
    auto parked = source->parked();
    const auto endpoint = harness.registerSource(source, "movie.mkv");
    RawClient reading(harness.port());
    reading.send(getRequest(test::targetOf(endpoint), harness.port()));
    EXPECT_EQ(reading.readResponse(true).status, 200);
    parked.wait();
    // This client sends nothing, so stopping has to end both a connection inside a read and one
    // still waiting for a request.
    RawClient idle(harness.port());
    // A connect can succeed before the server has accepted it, so the test waits until both
    // connections are counted.
    harness.waitForConnectionCount(2);

    harness.await(harness.server().stop());
    EXPECT_EQ(harness.await(harness.server().connectionCount()), 0u);
    // The one owner left is this test's own pointer, so the registration has let go of the source
    // as well.
    EXPECT_EQ(source.use_count(), 1);  // no answer under way holds it any more
    EXPECT_EQ(reading.readToEnd(), "");
    EXPECT_EQ(idle.readToEnd(), "");
}

TEST(StreamServer, EndsReadsParkedForPiecesOnRevokeAndOnClientClose) {
    pellora::test::TempDir dir;
    // A client gone while its read waits is let go after the head time-out.
    ServerHarness harness(StreamServer::defaultChunkSize, 256, std::chrono::milliseconds(200));
    // 1 MiB in pieces of 16384 bytes makes 64 pieces. None is completed at first, so a read of any
    // range has to wait.
    const PieceMap map = *PieceMap::make(16384, 1 << 20, 0, 1 << 20);
    auto provider = std::make_shared<test::FakePieceProvider>(map.pieceCount());
    provider->writeInto(dir / "growing.mkv", map);
    auto source =
        std::make_shared<GrowingFileByteSource>(harness.executor(), dir / "growing.mkv", std::nullopt, map, provider);
    const auto endpoint = harness.registerSource(source, "growing.mkv");

    auto closing = std::make_unique<RawClient>(harness.port());
    closing->send(getRequest(test::targetOf(endpoint), harness.port(), "Range: bytes=0-99\r\n"));
    EXPECT_EQ(closing->readResponse(true).status, 206);
    while (provider->snapshots() == 0) std::this_thread::yield();
    // The provider has been asked by now, so the client leaves while its read is waiting for a
    // piece.
    closing.reset();
    harness.waitForConnectionCount(0);

    // Bytes 100 to 199 lie in piece 0, which is still missing, so this read waits too and only the
    // revoke ends it.
    RawClient revoked(harness.port());
    revoked.send(getRequest(test::targetOf(endpoint), harness.port(), "Range: bytes=100-199\r\n"));
    EXPECT_EQ(revoked.readResponse(true).status, 206);
    harness.await(harness.server().revoke(endpoint.token));
    EXPECT_EQ(revoked.readToEnd(), "");
    harness.waitForConnectionCount(0);

    // The pieces arriving later find no reader left; a new registration reads them.
    provider->complete(0);
    // The same source is registered again: revoking a token ends its readers but leaves the source
    // usable. Piece 0 alone covers the 100 bytes asked for.
    const auto again = harness.registerSource(source, "growing.mkv");
    RawClient client(harness.port());
    client.send(getRequest(test::targetOf(again), harness.port(), "Range: bytes=0-99\r\n"));
    EXPECT_EQ(client.readResponse().body, test::patternBytes(0, 100));
}

// A range over pieces that are partly held: the held bytes go out at once, each later part as soon as
// its piece arrives, and every byte is the file's.
// Bytes sent straight from the file raise SIGPIPE once the reader has gone; a reader that leaves in
// the middle of a file ends its own connection, not the process.
TEST(StreamServer, AReaderThatLeavesMidFileEndsOnlyItsConnection) {
    pellora::test::TempDir dir;
    // The file is far larger than the 4096 bytes a reader takes, so nearly all of the answer is
    // unread when the reader leaves.
    test::writePatternFile(dir / "big.mkv", 64 * kMiB);
    ServerHarness harness;
    const auto endpoint = harness.registerSource(std::make_shared<FileByteSource>(dir / "big.mkv"), "big.mkv");
    for (int reader = 0; reader < 4; ++reader) {
        // The client is destroyed at the end of each round, which closes its socket in the middle
        // of the body.
        RawClient leaving(harness.port());
        leaving.send(getRequest(test::targetOf(endpoint), harness.port()));
        EXPECT_EQ(leaving.readResponse(true).status, 200);
        EXPECT_EQ(leaving.readBytes(4096), test::patternBytes(0, 4096));
    }
    RawClient next(harness.port());
    next.send(getRequest(test::targetOf(endpoint), harness.port(), "Range: bytes=0-9\r\n"));
    EXPECT_EQ(next.readResponse().body, test::patternBytes(0, 10));
}

TEST(StreamServer, SendsWhatIsHeldAndTheRestAsItsPiecesArrive) {
    pellora::test::TempDir dir;
    ServerHarness harness;
    constexpr std::int64_t kPieceLength = 100000;
    // The length is 1000007 bytes: ten full pieces and an eleventh of only 7 bytes, so the short
    // last piece is covered too.
    constexpr std::int64_t kLength = 10 * kPieceLength + 7;
    const PieceMap map = *PieceMap::make(kPieceLength, kLength, 0, kLength);
    auto provider = std::make_shared<test::FakePieceProvider>(map.pieceCount());
    provider->writeInto(dir / "growing.mkv", map);
    // This leaves gaps at 3, at 5 and from 7 on, so held and missing pieces alternate within the
    // range.
    for (const std::int64_t piece : {0, 1, 2, 4, 6}) provider->complete(piece);
    auto source =
        std::make_shared<GrowingFileByteSource>(harness.executor(), dir / "growing.mkv", std::nullopt, map, provider);
    const auto endpoint = harness.registerSource(source, "growing.mkv");

    RawClient client(harness.port());
    // Offset 150000 is the middle of piece 1, so the first part sent does not begin on a piece
    // boundary.
    const std::int64_t first = 150000;
    const std::int64_t last = kLength - 1;
    client.send(
        getRequest(test::targetOf(endpoint), harness.port(), fmt::format("Range: bytes={}-{}\r\n", first, last)));
    const auto head = client.readResponse(true);
    EXPECT_EQ(head.status, 206);
    // The whole length, 1000006 - 150000 + 1 = 850007, is announced while most of the pieces are
    // still missing.
    EXPECT_EQ(head.header("Content-Length"), std::to_string(last - first + 1));
    // Pieces 0 to 2 are held: their bytes arrive while piece 3 is missing.
    EXPECT_EQ(client.readBytes(3 * kPieceLength - first), test::patternBytes(first, 3 * kPieceLength - first));
    provider->complete(3);
    // Completing piece 3 releases 200000 bytes, because piece 4 was already held and follows
    // directly.
    EXPECT_EQ(client.readBytes(2 * kPieceLength), test::patternBytes(3 * kPieceLength, 2 * kPieceLength));
    for (std::int64_t piece = 5; piece < map.pieceCount(); ++piece) {
        // Piece 6 was completed at the start, so the loop leaves it out.
        if (piece != 6) provider->complete(piece);
    }
    EXPECT_EQ(client.readBytes(kLength - 5 * kPieceLength),
              test::patternBytes(5 * kPieceLength, kLength - 5 * kPieceLength));

    // The connection stays usable: a short range inside one piece.
    client.send(getRequest(test::targetOf(endpoint), harness.port(), "Range: bytes=99990-100009\r\n"));
    // Offsets 99990 to 100009 take ten bytes from either side of the border between pieces 0 and
    // 1.
    EXPECT_EQ(client.readResponse().body, test::patternBytes(99990, 20));
}

TEST(StreamServer, AnswersInFullAPeerThatFinishesSendingAndNoticesOneThatGoes) {
    ServerHarness harness;
    const auto endpoint = harness.registerSource(std::make_shared<ScriptedSource>(8 * kMiB), "movie.mkv");
    // Half-closed right after the request, and half-closed while the answer is under way: both
    // still read the whole body, then the server closes.
    for (const bool early : {true, false}) {
        RawClient client(harness.port());
        if (early) {
            client.sendThenFinish(getRequest(test::targetOf(endpoint), harness.port()));
        } else {
            client.send(getRequest(test::targetOf(endpoint), harness.port()));
        }
        const auto head = client.readResponse(true);
        EXPECT_EQ(head.status, 200);
        // The head has been read, so this half-close falls after the answer has begun.
        if (!early) client.shutdownSend();
        // The request does not ask for a close. The read ends only because the server, having seen
        // the end of input, closes after the full body.
        EXPECT_EQ(client.readToEnd(), test::patternBytes(0, 8 * kMiB)) << early;
        harness.waitForConnectionCount(0);
    }

    // A client that goes away while its read waits for data is noticed.
    auto parking = std::make_shared<ScriptedSource>(kMiB);
    parking->parkReads();
    auto parked = parking->parked();
    const auto waiting = harness.registerSource(parking, "growing.mkv");
    auto gone = std::make_unique<RawClient>(harness.port());
    gone->send(getRequest(test::targetOf(waiting), harness.port()));
    parked.wait();
    // The parked read does not finish, so the server has to notice the closed socket while the
    // read is still pending.
    gone.reset();
    harness.waitForConnectionCount(0);
}

TEST(StreamServer, ReclaimsConnectionsThatSendNoHeadInTime) {
    // Two connections at most, and 150 milliseconds for a complete head.
    ServerHarness harness(StreamServer::defaultChunkSize, 2, std::chrono::milliseconds(150));
    const auto endpoint = harness.registerSource(std::make_shared<ScriptedSource>(1000), "movie.mkv");
    const std::uint16_t port = harness.port();
    // Two idle clients fill the slots; neither sends a head, and both are closed.
    RawClient idle(port);
    RawClient trickling(port);
    // A partial request line does not count as a head and does not save the connection from the
    // time-out.
    trickling.send("GET /");
    EXPECT_EQ(idle.readToEnd(), "");
    EXPECT_EQ(trickling.readToEnd(), "");
    harness.waitForConnectionCount(0);

    // Between requests the same holds: an answered client that stays silent is closed.
    RawClient player(port);
    // Without a close in the request, the connection stays open after the answer, so the later end
    // of input comes from the time-out.
    player.send(getRequest(test::targetOf(endpoint), port));
    EXPECT_EQ(player.readResponse().body, test::patternBytes(0, 1000));
    EXPECT_EQ(player.readToEnd(), "");
    harness.waitForConnectionCount(0);
}

// GCC and clang name a sanitizer build differently.
#if defined(__SANITIZE_ADDRESS__)
#define STREAM_SERVER_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in a nested condition because a preprocessor without __has_feature could
// not parse the call if it shared a line with the defined check.
#define STREAM_SERVER_TEST_SANITIZED 1
#endif
#endif

TEST(StreamServer, KeepsAcceptingAfterRunningOutOfDescriptors) {
#ifdef STREAM_SERVER_TEST_SANITIZED
    // The sanitizer build's UBSan checks an object's type through a pipe, which cannot open once
    // the limit has fallen, and reports every such check as a fault.
    GTEST_SKIP() << "UBSan needs free descriptors for its type checks";
#endif
    ServerHarness harness;
    const auto endpoint = harness.registerSource(std::make_shared<ScriptedSource>(1000), "movie.mkv");
    const std::uint16_t port = harness.port();
    // The client's socket exists before the limit falls, so only the server's accept is refused.
    asio::io_context context;
    asio::ip::tcp::socket client(context);
    client.open(asio::ip::tcp::v4());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor number, and the limit is one more than the highest
    // number allowed. If 0 to 11 are in use, dup gives 12, and a limit of 12 leaves no number to
    // hand out.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    // Copying the saved limits keeps the hard limit as it was, so the soft limit can be raised
    // again without privileges.
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // The limit comes back however the test ends.
    struct Restore {
        // A failing ASSERT returns from the test, and the destructor runs then too. Being declared
        // after the harness, it restores the limit before the harness is destroyed.
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};
    // The kernel completes the connection from the listening socket's queue, so connecting
    // succeeds although the server cannot accept yet.
    client.connect({asio::ip::address_v4::loopback(), port});
    // Confirms that the limit took effect. The server runs in this same process and so has no
    // descriptor left either.
    EXPECT_LT(::dup(0), 0);
    // The accept is refused with EMFILE: the server pauses and tries again instead of stopping.
    while (harness.await(harness.server().acceptPauseCount()) == 0) {
        // A stopped server has no port, so this check ends the test where the loop would otherwise
        // go on waiting for a pause.
        ASSERT_TRUE(harness.await(harness.server().port())) << "the server stopped";
        std::this_thread::yield();
    }
    // The connection is still in the queue, so once descriptors are free again a later accept
    // picks it up.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    // Asking for a close lets the loop below end at the end of input without having to parse the
    // length.
    const std::string request = getRequest(test::targetOf(endpoint), port, "Connection: close\r\n");
    asio::write(client, asio::buffer(request));
    std::string received;
    std::error_code error;
    std::array<char, 4096> buffer{};
    while (!error) {
        // On an error, the end of input included, no bytes are returned, so the append below adds
        // nothing in the last round.
        const std::size_t n = client.read_some(asio::buffer(buffer), error);
        received.append(buffer.data(), n);
    }
    EXPECT_TRUE(received.ends_with(test::patternBytes(0, 1000)));
    EXPECT_TRUE(received.starts_with("HTTP/1.1 200")) << received.substr(0, 200);
    EXPECT_EQ(harness.await(harness.server().registrationCount()), 1u);
}

// A local process that reconnects as soon as it is closed cannot lock the player out: at the limit
// a new connection takes the slot of the oldest one that has not sent a complete head, and only
// when every connection has sent one is the new one closed.
TEST(StreamServer, AtTheLimitANewConnectionTakesTheSlotOfTheOldestSilentOne) {
    // Three slots: the test fills them with one connection in a read and two without a complete
    // head, then follows which one gives way.
    ServerHarness harness(StreamServer::defaultChunkSize, 3);
    const std::uint16_t port = harness.port();
    auto parkedSource = std::make_shared<ScriptedSource>(1 * kMiB);
    parkedSource->parkReads();
    auto parked = parkedSource->parked();
    const auto waiting = harness.registerSource(parkedSource, "waiting.mkv");
    const auto movie = harness.registerSource(std::make_shared<ScriptedSource>(1000), "movie.mkv");

    RawClient reading(port);
    reading.send(getRequest(test::targetOf(waiting), port));
    EXPECT_EQ(reading.readResponse(true).status, 200);
    parked.wait();
    // The order of these two matters: this one connects first and so is the oldest without a head
    // when room is needed.
    RawClient silent(port);
    RawClient trickling(port);
    trickling.send("GET /");
    harness.waitForConnectionCount(3);

    // The oldest silent connection makes room, and the one reading is served on.
    auto play = [&] {
        // Each call opens a new connection and asks for a close, so the slot it takes becomes free
        // again after the answer.
        RawClient player(port);
        player.send(getRequest(test::targetOf(movie), port, "Connection: close\r\n"));
        return player.readResponse().body;
    };
    EXPECT_EQ(play(), test::patternBytes(0, 1000));
    EXPECT_EQ(silent.readToEnd(), "");
    // The one that is reading and the one that is trickling remain, since the player has closed.
    harness.waitForConnectionCount(2);
    // Newer than the trickling client, so the next player displaces that one and not this.
    RawClient silentToo(port);
    harness.waitForConnectionCount(3);
    EXPECT_EQ(play(), test::patternBytes(0, 1000));
    EXPECT_EQ(trickling.readToEnd(), "");
    harness.waitForConnectionCount(2);

    // A client kept alive between requests has sent a head: it keeps its slot.
    auto keptAlive = std::make_unique<RawClient>(port);
    keptAlive->send(getRequest(test::targetOf(movie), port));
    EXPECT_EQ(keptAlive->readResponse().body, test::patternBytes(0, 1000));
    // The slots now hold the parked reader, the client kept alive and the silent one. Only the
    // last has sent no head, so it has to go.
    RawClient another(port);
    another.send(getRequest(test::targetOf(movie), port));
    EXPECT_EQ(another.readResponse().body, test::patternBytes(0, 1000));
    EXPECT_EQ(silentToo.readToEnd(), "");
    harness.waitForConnectionCount(3);
    // Every connection has sent a head: a new one is closed, and the others stay.
    RawClient refused(port);
    EXPECT_EQ(refused.readToEnd(), "");
    keptAlive->send(getRequest(test::targetOf(movie), port));
    EXPECT_EQ(keptAlive->readResponse().body, test::patternBytes(0, 1000));
    keptAlive.reset();
    harness.waitForConnectionCount(2);
    RawClient latecomer(port);
    // The path has no token, so 404 is the expected answer. Getting one at all shows that the
    // freed slot is in use again.
    latecomer.send(getRequest("/", port));
    EXPECT_EQ(latecomer.readResponse().status, 404);
}

TEST(StreamServer, RegistersStreamsUnderFreshTokens) {
    // Chunk sizes below 4096 are raised to it; 4097 stays as it is, so larger sizes are not
    // rounded.
    EXPECT_EQ(StreamServer::create(asio::system_executor(), 100)->chunkSize(), 4096);
    EXPECT_EQ(StreamServer::create(asio::system_executor(), 4096)->chunkSize(), 4096);
    EXPECT_EQ(StreamServer::create(asio::system_executor(), 4097)->chunkSize(), 4097);

    ServerHarness harness;
    // Nothing is bound, registered or connected before the first registration.
    EXPECT_EQ(harness.await(harness.server().port()), std::nullopt);
    EXPECT_EQ(harness.await(harness.server().registrationCount()), 0u);
    EXPECT_EQ(harness.await(harness.server().connectionCount()), 0u);
    auto source = std::make_shared<ScriptedSource>(10);
    // Both registrations are started before either result is awaited, so they may overlap. They
    // must still share one listener, which the equal ports show.
    auto first = asio::co_spawn(harness.executor(), harness.server().registerStream(source, "Season 1/Episode 2.mkv"),
                                asio::use_future);
    auto second =
        asio::co_spawn(harness.executor(), harness.server().registerStream(source, "  \t "), asio::use_future);
    const StreamEndpoint a = first.get();
    const StreamEndpoint b = second.get();
    EXPECT_NE(a.token, b.token);
    EXPECT_EQ(a.token.size(), 32u);
    EXPECT_EQ(a.url.port, b.url.port);
    const std::string portText = std::to_string(harness.port());
    // The slash in the name becomes an underscore, so the name stays a single path segment, and
    // spaces are percent-encoded.
    EXPECT_EQ(a.url.toString(), "http://127.0.0.1:" + portText + "/" + a.token + "/Season%201_Episode%202.mkv");
    // A name made only of white space falls back to "stream".
    EXPECT_EQ(b.url.toString(), "http://127.0.0.1:" + portText + "/" + b.token + "/stream");
    EXPECT_EQ(harness.await(harness.server().registrationCount()), 2u);

    harness.await(harness.server().revokeAll());
    EXPECT_EQ(harness.await(harness.server().registrationCount()), 0u);
    // Revoking with nothing registered, and revoking an unknown token, must finish without an
    // error.
    harness.await(harness.server().revokeAll());
    harness.await(harness.server().revoke("unknown"));

    // The old port is kept before stopping, because the server reports none afterwards.
    const auto oldPort = harness.port();
    harness.await(harness.server().stop());
    EXPECT_FALSE(harness.await(harness.server().port()));
    // Nothing listens on the old port any more, so the client's constructor throws when it
    // connects.
    EXPECT_THROW(RawClient{oldPort}, std::system_error);
    // Registering after a stop binds again. The port is asked for anew below, as it need not be
    // the old one.
    const StreamEndpoint fresh = harness.registerSource(source, "again.mp4");
    RawClient client(harness.port());
    client.send(getRequest(test::targetOf(fresh), harness.port()));
    EXPECT_EQ(client.readResponse().body, test::patternBytes(0, 10));
}

TEST(ServerConnection, ExtractsTokensAndChecksOrigins) {
    // The token is returned in lower case and without what follows the slash; the next case ends
    // it at a question mark instead.
    EXPECT_EQ(ServerConnection::streamToken("/0123456789ABCDEF0123456789abcdef/x.mkv?y#z"),
              "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(ServerConnection::streamToken("/0123456789abcdef0123456789abcdef?x"), "0123456789abcdef0123456789abcdef");
    // One digit too few gives no token, and in the next case neither does a missing leading slash.
    EXPECT_EQ(ServerConnection::streamToken("/0123456789abcdef0123456789abcde/x"), std::nullopt);
    EXPECT_EQ(ServerConnection::streamToken("0123456789abcdef0123456789abcdef"), std::nullopt);
    EXPECT_TRUE(ServerConnection::isAllowedHost("LocalHost:80", 80));
    // The port is required even when it is 80, the default for HTTP.
    EXPECT_FALSE(ServerConnection::isAllowedHost("localhost", 80));
    EXPECT_FALSE(ServerConnection::isAllowedOrigin("null"));
    EXPECT_FALSE(ServerConnection::isAllowedOrigin("file:///x"));
    // An Origin needs no particular scheme and no port, only a loopback host. The file case above
    // is refused because it names no host.
    EXPECT_TRUE(ServerConnection::isAllowedOrigin("app://127.0.0.1"));
}

}  // namespace
}  // namespace pellora::core
