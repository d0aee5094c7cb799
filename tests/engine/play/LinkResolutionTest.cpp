/*
 * Checks how a release's links become something a torrent can start from: a magnet link with its
 * peers, or the bytes of a torrent file. The harness runs resolveSource as a coroutine on an
 * io_context, with a scripted fetch and a manual clock, so time-outs pass without real waiting.
 * Each run ends in a source or a captured exception, which the tests then examine.
 */
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "base/async/ManualClock.hpp"
#include "engine/play/AttemptFailure.hpp"
#include "engine/play/LinkResolution.hpp"
#include "engine/play/TorrentSourceError.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;
using Bytes = TorrentFileDownload::Bytes;

// The peer value is percent-decoded before it is split: %5B%3A%3A1%5D%3A6881 reads [::1]:6881, and
// the host loses its brackets.
TEST(LinkResolution, ReadsThePeersOfAMagnetLink) {
    EXPECT_EQ(magnetPeers("magnet:?xt=urn:btih:abc&x.pe=%5B%3A%3A1%5D%3A6881"),
              (std::vector<PeerEndpoint>{{"::1", 6881}}));
    // Parameter names match in any case, an empty parameter is skipped and duplicates are kept in
    // order. Port 0, a missing port and an empty host drop the peer, while the malformed escape
    // %zz stays as written.
    EXPECT_EQ(magnetPeers("magnet:?X.PE=10.0.0.1:51413&&x.pe=10.0.0.1:51413&x.pe=h:0&x.pe=nohost&x.pe=:7&x.pe=%zz:1"),
              (std::vector<PeerEndpoint>{{"10.0.0.1", 51413}, {"10.0.0.1", 51413}, {"%zz", 1}}));
    // Without a question mark there is no query to read peers from.
    EXPECT_TRUE(magnetPeers("magnet:x.pe=1.2.3.4:5").empty());
}

struct Harness {
    asio::io_context context;
    std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>();
    std::vector<std::string> fetched;
    // How the fetch answers; a hang sleeps longer than any time-out.
    std::function<Bytes()> answer = [] { return Bytes{'d', 'e'}; };
    bool hang = false;

    struct Outcome {
        std::optional<ResolvedSource> source;
        std::exception_ptr error;
    };

    // Runs the resolution until nothing is ready, then moves the clock only if it is still
    // waiting.
    Outcome resolve(core::IndexerRelease release) {
        Outcome outcome;
        bool done = false;
        auto fetch = [this](base::Url url) -> asio::awaitable<Bytes> {
            fetched.push_back(url.toString());
            // The clock moves at most 20 seconds in one resolve, so this sleep cannot finish
            // before the limit.
            if (hang) co_await clock->sleep(1h);
            co_return answer();
        };
        auto body = [&]() -> asio::awaitable<void> {
            try {
                outcome.source = co_await resolveSource(release, 15s, fetch, clock);
            } catch (...) {
                // Kept for the test, because the detached completion hands nothing back.
                outcome.error = std::current_exception();
            }
            done = true;
        };
        asio::co_spawn(context, body(), asio::detached);
        pellora::test::drain(context);
        // Twenty steps of a second go past the 15 second limit, so a hanging fetch times out
        // inside the loop.
        for (int i = 0; i < 20 && !done; ++i) {
            clock->advance(1s);
            pellora::test::drain(context);
        }
        return outcome;
    }
};

core::IndexerRelease release() {
    core::IndexerRelease r;
    r.indexerID = base::Uuid::random();
    r.title = "Quiet Orbit 2019";
    r.guid = "1";
    return r;
}

// The pointer must hold an exception. Other standard errors get a prefix, so a failed comparison
// shows what was thrown.
std::string reasonOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AttemptFailure& failure) {
        return failure.reason();
    } catch (const std::exception& other) {
        return std::string("other: ") + other.what();
    }
}

TEST(LinkResolution, UsesTheMagnetLinkAsWrittenAndNeverFetchesIt) {
    Harness h;
    core::IndexerRelease r = release();
    // The upper-case scheme and hash must come back unchanged, and the download link beside them
    // must stay unused.
    r.magnetURL = base::Url::parse("MAGNET:?xt=urn:btih:ABCDEF&x.pe=127.0.0.1:6881");
    r.downloadURL = base::Url::parse("http://indexer.example/a.torrent");
    const auto outcome = h.resolve(r);
    ASSERT_TRUE(outcome.source);
    EXPECT_EQ(std::get<TorrentSource::Magnet>(outcome.source->source.value).link,
              "MAGNET:?xt=urn:btih:ABCDEF&x.pe=127.0.0.1:6881");
    EXPECT_EQ(outcome.source->peers, (std::vector<PeerEndpoint>{{"127.0.0.1", 6881}}));
    EXPECT_TRUE(h.fetched.empty());
}

TEST(LinkResolution, FetchesTheTorrentFileAndFallsBackToTheMagnetLink) {
    core::IndexerRelease r = release();
    r.downloadURL = base::Url::parse("http://indexer.example/a.torrent");
    {
        Harness h;
        const auto outcome = h.resolve(r);
        ASSERT_TRUE(outcome.source);
        EXPECT_FALSE(outcome.source->source.isMagnet());
        EXPECT_EQ(h.fetched, std::vector<std::string>{"http://indexer.example/a.torrent"});
    }
    {
        Harness h;
        h.answer = []() -> Bytes {
            // A redirect to a magnet link arrives as an exception, yet the resolver turns it into
            // a normal source with its peer.
            throw TorrentSourceError::redirectToMagnet("magnet:?xt=urn:btih:ff&x.pe=1.1.1.1:9");
        };
        const auto outcome = h.resolve(r);
        ASSERT_TRUE(outcome.source);
        EXPECT_EQ(std::get<TorrentSource::Magnet>(outcome.source->source.value).link,
                  "magnet:?xt=urn:btih:ff&x.pe=1.1.1.1:9");
        EXPECT_EQ(outcome.source->peers.size(), 1u);
    }
    {
        Harness h;
        h.hang = true;
        const auto timedOut = h.resolve(r);
        EXPECT_EQ(reasonOf(timedOut.error),
                  "The indexer's download link took too long to answer. Try another release.");

        // The fetch still hangs, but with a known info hash the time-out leads to a magnet link
        // built from that hash.
        core::IndexerRelease hashed = r;
        hashed.infoHash = base::InfoHash::from(std::string(40, 'e'));
        const auto fellBack = h.resolve(hashed);
        ASSERT_TRUE(fellBack.source);
        EXPECT_TRUE(std::get<TorrentSource::Magnet>(fellBack.source->source.value)
                        .link.starts_with("magnet:?xt=urn:btih:" + std::string(40, 'e')));
    }
    {
        Harness h;
        // With no hash to fall back on, the HTTP error keeps its own type and status.
        h.answer = []() -> Bytes { throw TorrentSourceError::httpStatus(403); };
        const auto outcome = h.resolve(r);
        try {
            std::rethrow_exception(outcome.error);
        } catch (const TorrentSourceError& error) {
            EXPECT_EQ(error, TorrentSourceError::httpStatus(403));
        }
    }
}

TEST(LinkResolution, AReleaseWithoutAnyLinkFails) {
    Harness h;
    EXPECT_EQ(reasonOf(h.resolve(release()).error), "The release has no download link.");
}

}  // namespace
}  // namespace pellora::engine
