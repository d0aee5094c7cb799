/*
 * Pins down the values that streaming code reports and compares: errors, statuses, events, peer
 * endpoints and tuning defaults. Each test builds its values through factories or plain
 * construction and checks them directly, sharing no state with the others, so they can run in any
 * order. The user-facing sentences are matched literally, so rewording one means changing the
 * expected text here too.
 */
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "engine/stream/PeerEndpoint.hpp"
#include "engine/stream/StreamContent.hpp"
#include "engine/stream/StreamControllerError.hpp"
#include "engine/stream/StreamControllerEvent.hpp"
#include "engine/stream/StreamStatus.hpp"
#include "engine/stream/StreamingTuning.hpp"

namespace pellora::engine {
namespace {

using Error = StreamControllerError;

TEST(StreamControllerError, PlainLanguageSentences) {
    struct Case {
        Error error;
        std::string sentence;
    };
    // Engine text is trimmed before it goes into the sentence. "  peer error  " appears as "(peer
    // error)", while "  \n" trims to nothing and the parentheses are dropped altogether. Season
    // and episode are padded to two digits, so {2, 7} reads S02E07.
    const std::vector<Case> cases = {
        {Error::episodeNotInPack({2, 7}), "This release doesn't include S02E07."},
        {Error::engine("  \n"), "The download engine ran into a problem. Try another version."},
        {Error::engine("  peer error  "), "The download engine ran into a problem (peer error). Try another version."},
        {Error::alreadyStarted(), "This stream is already running."},
        {Error::notStarted(), "This stream hasn't started yet."},
        {Error::metadataTimeout(), "Couldn't find anyone sharing this release. Try another version."},
        {Error::noPlayableFile(), "This release doesn't seem to contain anything playable."},
        {Error::archiveStreamingUnsupported(),
         "This release is packed in archives, which can't be played while downloading yet."},
    };
    // Both accessors must return the same sentence, so callers can show either one.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.plainLanguage(), c.sentence);
        EXPECT_EQ(c.error.userMessage(), c.sentence);
    }
}

TEST(StreamControllerError, EngineTextIsRedactedWhereverItIsShown) {
    const Error error = Error::engine("GET http://tracker.example/announce?apikey=s3cr3t&x=1 failed");
    // The value of apikey is replaced, but the host, the following x=1 parameter and the trailing
    // "failed" survive, which keeps the message useful for diagnosis.
    EXPECT_EQ(error.plainLanguage(),
              "The download engine ran into a problem (GET http://tracker.example/announce?apikey=REDACTED&x=1 "
              "failed). Try another version.");
    // The technical detail and what() are separate routes to the same text, so each is checked for
    // the key.
    EXPECT_EQ(error.technicalDetail().find("s3cr3t"), std::string::npos);
    EXPECT_EQ(std::string(error.what()).find("s3cr3t"), std::string::npos);
}

TEST(StreamControllerError, EqualByCaseAndPayload) {
    EXPECT_EQ(Error::engine("a"), Error::engine("a"));
    EXPECT_NE(Error::engine("a"), Error::engine("b"));
    EXPECT_EQ(Error::episodeNotInPack({1, 2}), Error::episodeNotInPack({1, 2}));
    // Same season, different episode: the payload takes part in equality, not just the error case.
    EXPECT_NE(Error::episodeNotInPack({1, 2}), Error::episodeNotInPack({1, 3}));
    EXPECT_NE(Error::notStarted(), Error::alreadyStarted());
}

TEST(StreamStatus, TerminalAndEquality) {
    EXPECT_FALSE(StreamStatus::ready().isTerminal());
    EXPECT_TRUE(StreamStatus::failed("x").isTerminal());
    EXPECT_EQ(StreamStatus::buffering(1.5, 10), StreamStatus::buffering(1.5, 10));
    EXPECT_NE(StreamStatus::buffering(1.5, 10), StreamStatus::buffering(1.5, 11));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN never equals itself under IEEE rules, so two statuses built from identical arguments
    // still differ. Code that detects changes by comparing statuses would see a change each time.
    EXPECT_NE(StreamStatus::buffering(nan, 10), StreamStatus::buffering(nan, 10));
    EXPECT_EQ(StreamStatus::stalled(StallReason::noPeers), StreamStatus::stalled(StallReason::noPeers));
    EXPECT_NE(StreamStatus::stalled(StallReason::noPeers), StreamStatus::stalled(StallReason::slowDownload));
    EXPECT_NE(StreamStatus::findingPeers(), StreamStatus::fetchingMetadata());
    EXPECT_EQ(message(StallReason::noPeers), "Can't find anyone sharing this release right now.");
    EXPECT_EQ(message(StallReason::slowDownload),
              "The download is too slow to keep up. It may start again on its own.");
}

TEST(StreamVocabulary, EventsEndpointsTuningAndMovieEpisode) {
    const torrent::TorrentID id = torrent::TorrentID::from(std::string(40, 'a'));
    EXPECT_EQ(StreamControllerEvent::fileCompleted(id, torrent::FileIndex{2}, "a.mkv", {{1, 1}, {1, 2}}),
              StreamControllerEvent::fileCompleted(id, torrent::FileIndex{2}, "a.mkv", {{1, 1}, {1, 2}}));
    // The same two episodes in swapped order make a different event, so the list is compared as a
    // sequence, not as a set.
    EXPECT_NE(StreamControllerEvent::fileCompleted(id, torrent::FileIndex{2}, "a.mkv", {{1, 1}, {1, 2}}),
              StreamControllerEvent::fileCompleted(id, torrent::FileIndex{2}, "a.mkv", {{1, 2}, {1, 1}}));
    EXPECT_NE(StreamControllerEvent::torrentFinished(id),
              StreamControllerEvent::pieceHashFailed(id, torrent::PieceIndex{0}));

    // Hash and equality must agree for the repeated 6881 entry to collapse. The port counts as
    // part of the identity, so three entries leave two.
    std::unordered_set<PeerEndpoint> peers{{"127.0.0.1", 6881}, {"127.0.0.1", 6881}, {"127.0.0.1", 6882}};
    EXPECT_EQ(peers.size(), 2u);

    const StreamingTuning defaults;
    EXPECT_EQ(defaults.activeTickInterval, 100);
    EXPECT_EQ(defaults.idleTickInterval, 500);
    EXPECT_TRUE(defaults.priorityFirstPicking);
    // The disabled preset departs from the defaults in the active tick and first-picking, yet
    // keeps the same idle tick.
    EXPECT_NE(defaults.activeTickInterval, StreamingTuning::disabled.activeTickInterval);
    EXPECT_EQ(defaults.idleTickInterval, StreamingTuning::disabled.idleTickInterval);
    EXPECT_NE(defaults.priorityFirstPicking, StreamingTuning::disabled.priorityFirstPicking);

    EXPECT_EQ(StreamContent::movieEpisode.description(), "S01E01");
}

}  // namespace
}  // namespace pellora::engine
