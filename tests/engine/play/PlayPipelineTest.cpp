/*
 * Runs the play pipeline end to end against scripted fakes and checks the result, the statuses and
 * the rows written on the way. A test first sets the search answer, controller scripts and
 * configuration on a PipelineHarness, then calls begin or attach, which returns a Watched holding
 * done, error, stream and statuses. Setup has to come first, because a play that needs no time to
 * pass is already done when begin returns. Where a timeout or delay matters, the test moves time
 * with advance and looks again. The harness's grab, history, blocklist and controller records show
 * what the play left behind.
 */
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/async/Cancellation.hpp"
#include "core/indexers/IndexerError.hpp"
#include "engine/play/AttemptFailure.hpp"
#include "engine/play/FailureExplanation.hpp"
#include "engine/play/PlayPipelineError.hpp"
#include "engine/play/PlayPipelineFakes.hpp"
#include "engine/play/TorrentSourceError.hpp"
#include "engine/stream/StreamControllerError.hpp"
#include "torrent/TorrentError.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;
using test::ControllerScript;
using test::PipelineHarness;
using test::Watched;
using Phase = PlayStatus::Phase;

// The title and episode ids are random on each call, so a test that compares them with stored rows
// has to keep the request it passed to begin.
PlayRequest episodeRequest(core::EpisodeRef ref) {
    PlayRequest request;
    request.title = PlayTitle{
        .id = base::Uuid::random(), .kind = core::TitleKind::series, .name = "Night Harbor", .tmdbID = 42, .tvdbID = 7};
    request.scope = PlayScope::episode(ref);
    request.profile = core::QualityProfilePresets::balanced();
    request.episodeID = base::Uuid::random();
    request.origin = core::Grab::Origin::stream;
    return request;
}

PlayRequest movieRequest() {
    PlayRequest request;
    request.title =
        PlayTitle{.id = base::Uuid::random(), .kind = core::TitleKind::movie, .name = "Quiet Orbit", .year = 2019};
    request.scope = PlayScope::movie();
    request.profile = core::QualityProfilePresets::balanced();
    return request;
}

// The parse result is dereferenced unchecked, so these literals must stay well-formed UUIDs. Two
// fixed ids let a test place the same torrent on two different indexers.
const base::Uuid kIndexerA = *base::Uuid::parse("A0000000-0000-4000-8000-000000000001");
const base::Uuid kIndexerB = *base::Uuid::parse("B0000000-0000-4000-8000-000000000002");

// An accepted episode release with its own hash (from `tag`) on indexer A.
core::IndexerRelease episodeRelease(const std::string& group, char hashDigit, std::int64_t seeders = 20) {
    core::IndexerRelease r;
    r.indexerID = kIndexerA;
    r.indexerName = "Fixture";
    r.title = "Night.Harbor.S01E02.1080p.WEB-DL.x264-" + group;
    r.guid = group;
    // One digit repeated forty times makes the hash, so 'a' and 'b' are different torrents while
    // 'a' and 'A' are the same one.
    r.infoHash = base::InfoHash::from(std::string(40, hashDigit));
    r.size = 1'500'000'000;
    r.seeders = seeders;
    return r;
}

// Only the title changes. The title has to match the name and year in movieRequest, or the release
// would be rejected before any attempt.
core::IndexerRelease movieRelease(const std::string& group, char hashDigit) {
    core::IndexerRelease r = episodeRelease(group, hashDigit);
    r.title = "Quiet.Orbit.2019.1080p.WEB-DL.x264-" + group;
    return r;
}

// A failed outcome carries a timeout error and a successful one a count of zero. The random id
// makes each outcome look like a separate indexer.
core::IndexerSearchOutcome outcome(bool failed) {
    core::IndexerSearchOutcome o{
        .indexerID = base::Uuid::random(),
        .indexerName = "X",
        .status = failed ? core::IndexerSearchOutcome::Status::failure(core::IndexerError::timeout())
                         : core::IndexerSearchOutcome::Status::success(0)};
    return o;
}

// The releases travel beside the outcomes, so both outcomes report success even when the list is
// empty. An empty list therefore means that the indexers answered and had nothing.
core::CoordinatedSearchResult found(std::vector<core::IndexerRelease> releases) {
    return {.releases = std::move(releases), .outcomes = {outcome(false), outcome(false)}};
}

// Rethrows the stored exception to recover its concrete type, and copies it out if it is an E.
// Both no error and an error of another type give nullopt, so comparing the result with an
// expected error fails in either case.
template <class E>
std::optional<E> errorOf(const Watched& watched) {
    try {
        // The null check is required: rethrowing a null exception pointer is undefined behaviour.
        if (*watched.error) std::rethrow_exception(*watched.error);
    } catch (const E& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

std::vector<Phase> phases(const Watched& watched) {
    std::vector<Phase> result;
    for (const auto& status : *watched.statuses) result.push_back(status.phase);
    return result;
}

TEST(PlayPipeline, WithoutAnEnabledIndexerFailsAtOnce) {
    PipelineHarness h;
    h.search->enabled = 0;
    const Watched play = h.begin(movieRequest());
    ASSERT_TRUE(*play.done);
    EXPECT_EQ(errorOf<PlayPipelineError>(play), PlayPipelineError::noIndexers());
    // The failure is the sole status. No searching status comes before it, because the play ends
    // before a search starts.
    ASSERT_EQ(play.statuses->size(), 1u);
    EXPECT_EQ(
        play.statuses->front(),
        (PlayStatus{Phase::failed, "Add an indexer in Settings so Pellora has somewhere to look.", 1, std::nullopt}));
    EXPECT_TRUE(h.search->queries.empty());
}

TEST(PlayPipeline, SearchesEveryStageOfTheScopeBeforeGivingUp) {
    struct Case {
        PlayRequest request;
        std::size_t stages;
    };
    // Two searches for a movie, four for a regular episode, and six for season 0, whose specials
    // also look in complete packs.
    for (const Case& c : {Case{movieRequest(), 2}, Case{episodeRequest({3, 1}), 4}, Case{episodeRequest({0, 1}), 6}}) {
        PipelineHarness h;
        // Every stage gets the same three failed outcomes. The expected error is still
        // noResults(3, 3), not a sum over stages, which for the movie's two stages would be 6.
        h.search->answer = [](const core::TorznabQuery&) {
            return core::CoordinatedSearchResult{.outcomes = {outcome(true), outcome(true), outcome(true)}};
        };
        const Watched play = h.begin(c.request);
        ASSERT_TRUE(*play.done);
        EXPECT_EQ(h.search->queries.size(), c.stages);
        EXPECT_EQ(errorOf<PlayPipelineError>(play), PlayPipelineError::noResults(3, 3));
        // The number in this message follows the enabled indexers of the fake search, not the
        // three outcomes it answers with.
        EXPECT_EQ(play.statuses->front(),
                  (PlayStatus{Phase::searching, "Searching 2 indexers\u2026", 1, std::nullopt}));
        EXPECT_EQ(play.statuses->back().message, "Your indexers didn't answer. Check them in Settings and try again.");
        // One status for each stage plus the final failure: 3 for the movie, 5 for the episode and
        // 7 for the special.
        EXPECT_EQ(play.statuses->size(), c.stages + 1);
    }

    PipelineHarness none;
    // Writing the field directly gets a zero budget past the clamp in
    // PlayPipelineConfiguration::make. With no attempt to spend, the play ends without searching,
    // so both counts in the error are 0.
    none.configuration.maxAttempts = 0;
    const Watched play = none.begin(movieRequest());
    EXPECT_TRUE(none.search->queries.empty());
    EXPECT_EQ(errorOf<PlayPipelineError>(play), PlayPipelineError::noResults(0, 0));
}

TEST(PlayPipeline, ReadyStreamCarriesTheChoiceAndRelaysStatuses) {
    PipelineHarness h;
    h.search->answer = [](const core::TorznabQuery&) { return found({movieRelease("GRP", 'a')}); };
    // The script covers each kind of relayed status. 12.9 buffered seconds must show as 12, so the
    // fraction is dropped and not rounded, and a slow-download stall stays in the buffering phase
    // without ending the attempt.
    h.controllers->scripts = {
        ControllerScript{.statuses = {StreamStatus::fetchingMetadata(), StreamStatus::buffering(12.9, 1000),
                                      StreamStatus::stalled(StallReason::slowDownload), StreamStatus::ready()}}};
    // A single enabled indexer also checks the singular wording, "1 indexer".
    h.search->enabled = 1;
    const Watched play = h.begin(movieRequest());
    ASSERT_TRUE(*play.done);
    ASSERT_TRUE(*play.stream) << failureExplanation(*play.error);

    // Statuses relayed from the controller carry the original stream status in the last field. The
    // pipeline's own ones leave it empty, and so does the ready status.
    const std::vector<PlayStatus> expected{
        {Phase::searching, "Searching 1 indexer\u2026", 1, std::nullopt},
        {Phase::choosing, "Found 1 release \u00b7 picked 1080p WEB-DL (20 seeders)", 1, std::nullopt},
        {Phase::connecting, "Connecting to peers\u2026", 1, std::nullopt},
        {Phase::connecting, "Fetching release details\u2026", 1, StreamStatus::fetchingMetadata()},
        {Phase::buffering, "Buffering 12 s ahead\u2026", 1, StreamStatus::buffering(12.9, 1000)},
        {Phase::buffering, "The download is slow. Still trying\u2026", 1,
         StreamStatus::stalled(StallReason::slowDownload)},
        {Phase::ready, "Ready to play", 1, std::nullopt},
    };
    EXPECT_EQ(*play.statuses, expected);

    const PlayStream& stream = **play.stream;
    EXPECT_EQ(stream.url.toString(), "http://127.0.0.1:9/stream/token/file.mkv");
    EXPECT_EQ(stream.release.title, "Quiet.Orbit.2019.1080p.WEB-DL.x264-GRP");
    EXPECT_EQ(stream.release.tier, core::QualityTier::webDL1080p);
    EXPECT_EQ(stream.release.infoHash, base::InfoHash::from(std::string(40, 'a')));
    EXPECT_FALSE(stream.release.explanation.empty());
    // The stream hands over the very controller that was started, and it has not been stopped: a
    // successful play must leave the download running for the player.
    EXPECT_EQ(stream.control.controller(), h.controllers->made.front());
    EXPECT_TRUE(h.controllers->made.front()->stops.empty());
    EXPECT_TRUE(h.controllers->made.front()->movieContent);

    // The grab id ties the records together. The stream's release, the grab row and the history
    // event all name it, the history event as upper-case text.
    ASSERT_EQ(h.grabs->rows.size(), 1u);
    EXPECT_EQ(h.grabs->rows[0].id, stream.release.grabID);
    EXPECT_EQ(h.grabs->rows[0].outcome, core::Grab::Outcome::grabbed);
    EXPECT_EQ(*h.grabs->rows[0].reason["stage"]->asString(), "movie by id");
    ASSERT_EQ(h.history->rows.size(), 1u);
    EXPECT_EQ(h.history->rows[0].type, core::HistoryEventType::grabbed);
    EXPECT_EQ(h.history->rows[0].entityId, stream.release.grabID.upperText());
    EXPECT_EQ(*h.history->rows[0].payload["origin"]->asString(), "stream");
    EXPECT_TRUE(h.blocklist->rows.empty());
}

TEST(PlayPipeline, FirstAttemptGetsTheFirstMetadataTimeoutEvenInTheSecondStage) {
    PipelineHarness h;
    // Id stages put the tvdb id in the query and title stages leave it out, so this answer makes
    // the first stage come up empty. That empty stage must not use up an attempt, or AAA would
    // start with the longer timeout.
    h.search->answer = [](const core::TorznabQuery& query) {
        if (query.tvdbID) return found({});  // nothing by id
        return found({episodeRelease("AAA", 'a'), episodeRelease("BBB", 'b')});
    };
    // The first start outlives 20 s; the second would outlive 20 s but not 30 s.
    h.controllers->scripts = {ControllerScript{.startDelay = 25s}, ControllerScript{.startDelay = 25s}};
    Watched play = h.begin(episodeRequest({1, 2}));
    // The first attempt fails at its 20 s limit and the second needs 25 s of its 30 s, so 60 s
    // covers both.
    h.advance(60s);
    ASSERT_TRUE(*play.done);
    ASSERT_GE(h.controllers->made.size(), 2u);
    EXPECT_EQ(h.controllers->made[0]->metadataTimeout, std::chrono::duration_cast<base::Clock::Duration>(20s));
    EXPECT_EQ(h.controllers->made[1]->metadataTimeout, std::chrono::duration_cast<base::Clock::Duration>(30s));
    ASSERT_TRUE(*play.stream);
    ASSERT_EQ(h.blocklist->rows.size(), 1u);
    EXPECT_EQ(h.blocklist->rows[0].reason, "Couldn't find anyone sharing this release. Try another version.");
    // A failed attempt stops its controller exactly once with both flags true. The attach test
    // expects both false, because there the download must stay.
    EXPECT_EQ(h.controllers->made[0]->stops, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_EQ(*h.grabs->rows[0].reason["stage"]->asString(), "episode by title");
}

TEST(PlayPipeline, SameTorrentOnAnotherIndexerIsSkippedWithAGrabAndNoStatus) {
    PipelineHarness h;
    core::IndexerRelease first = episodeRelease("AAA", 'a', 40);
    core::IndexerRelease twin = episodeRelease("AAA", 'A', 40);  // the same hash written in capitals
    twin.indexerID = kIndexerB;
    twin.indexerName = "Other";
    // The answer is the same for any query, so the two grab rows expected below also show that
    // neither release was taken up twice.
    h.search->answer = [&](const core::TorznabQuery&) { return found({first, twin}); };
    // The failure text contains a key on purpose. It must come out as REDACTED both in the
    // blocklist reason and in the error given to the caller.
    h.controllers->scripts = {ControllerScript{.statuses = {StreamStatus::failed("tracker said apikey=s3cret")}}};
    const PlayRequest request = episodeRequest({1, 2});
    const Watched play = h.begin(request);
    ASSERT_TRUE(*play.done);

    // One controller and one choosing status for two releases: the twin is recognised by its hash
    // before anything is started or shown.
    EXPECT_EQ(h.controllers->made.size(), 1u);
    const std::vector<Phase> seen = phases(play);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Phase::choosing), 1);
    ASSERT_EQ(h.grabs->rows.size(), 2u);
    const core::Grab& skipped = h.grabs->rows[1];
    EXPECT_EQ(skipped.outcome, core::Grab::Outcome::failed);
    EXPECT_EQ(*skipped.reason["failure"]->asString(),
              "Skipped: the same download already failed on a higher-ranked release.");
    EXPECT_FALSE(skipped.reason.asObject()->contains("failureDetail"));
    // The skipped release is numbered as attempt 2 in its grab, yet the final error counts one
    // failed attempt, because the twin was never tried.
    EXPECT_EQ(*skipped.reason["attempt"]->asInt(), 2);

    ASSERT_EQ(h.blocklist->rows.size(), 1u);
    EXPECT_EQ(h.blocklist->rows[0].reason, "tracker said apikey=REDACTED");
    EXPECT_EQ(h.blocklist->rows[0].episodeId, request.episodeID);
    EXPECT_EQ(h.blocklist->rows[0].titleId, request.title.id);
    EXPECT_EQ(errorOf<PlayPipelineError>(play),
              PlayPipelineError::allAttemptsFailed(1, "tracker said apikey=REDACTED"));
    // The release that really failed keeps a failureDetail next to its reason, unlike the skipped
    // one.
    const core::Grab& failedGrab = h.grabs->rows[0];
    EXPECT_EQ(failedGrab.outcome, core::Grab::Outcome::failed);
    EXPECT_TRUE(failedGrab.reason.asObject()->contains("failureDetail"));
}

// Five releases meet a budget of four, and each attempt fails in its own way: an unplayable start,
// a stall without peers, a status sequence that ends early, and a torrent that is gone. Each must
// be turned into its own readable reason.
TEST(PlayPipeline, FourFailuresGiveThreeRetryingStatusesAndTheLastReason) {
    PipelineHarness h;
    h.search->answer = [](const core::TorznabQuery&) {
        return found({episodeRelease("AAA", 'a'), episodeRelease("BBB", 'b'), episodeRelease("CCC", 'c'),
                      episodeRelease("DDD", 'd'), episodeRelease("EEE", 'e')});
    };
    h.controllers->scripts = {
        ControllerScript{.startError = std::make_exception_ptr(StreamControllerError::noPlayableFile())},
        ControllerScript{.statuses = {StreamStatus::stalled(StallReason::noPeers)}},
        ControllerScript{.statuses = {StreamStatus::fetchingMetadata()}, .endAfterStatuses = true},
        ControllerScript{.startError =
                             std::make_exception_ptr(torrent::TorrentError(torrent::TorrentError::Code::notFound))},
    };
    const Watched play = h.begin(episodeRequest({1, 2}));
    ASSERT_TRUE(*play.done);

    std::vector<std::int64_t> retrying;
    for (const auto& status : *play.statuses) {
        // A retrying status carries the number of the attempt about to begin. Four failures
        // therefore announce 2, 3 and 4, and the fourth leads to the failed status instead.
        if (status.phase == Phase::retrying) {
            retrying.push_back(status.attempt);
            EXPECT_EQ(status.message, "That one isn't working. Trying the next best release\u2026");
        }
    }
    EXPECT_EQ(retrying, (std::vector<std::int64_t>{2, 3, 4}));
    const std::string fourth = "The download disappeared before it could start. Try another release.";
    EXPECT_EQ(errorOf<PlayPipelineError>(play), PlayPipelineError::allAttemptsFailed(4, fourth));
    EXPECT_EQ(play.statuses->back().attempt, 4);
    EXPECT_EQ(play.statuses->back().phase, Phase::failed);
    EXPECT_EQ(h.search->queries.size(), 1u);  // the budget ran out in the first stage

    ASSERT_EQ(h.blocklist->rows.size(), 4u);
    EXPECT_EQ(h.blocklist->rows[0].reason, "This release doesn't seem to contain anything playable.");
    EXPECT_EQ(h.blocklist->rows[1].reason, "Can't find anyone sharing this release right now.");
    EXPECT_EQ(h.blocklist->rows[2].reason, "The stream ended before it could start.");
    EXPECT_EQ(h.blocklist->rows[3].reason, fourth);
    // The history holds blocklisted events and no grabbed ones, although grabs were made. A
    // grabbed event appears in the test where the stream became ready.
    ASSERT_EQ(h.history->rows.size(), 4u);
    for (const auto& event : h.history->rows) EXPECT_EQ(event.type, core::HistoryEventType::blocklisted);
    // Controllers whose start threw are stopped as well, so a failed start can't leave a torrent
    // behind.
    for (const auto& controller : h.controllers->made) {
        EXPECT_EQ(controller->stops, (std::vector<std::pair<bool, bool>>{{true, true}}));
    }
}

TEST(PlayPipeline, SlowDownloadUntilTheReadyTimeoutFailsTheAttempt) {
    PipelineHarness h;
    // With one attempt allowed, the timeout ends the whole play and its reason appears directly in
    // the final error.
    h.configuration.maxAttempts = 1;
    h.search->answer = [](const core::TorznabQuery&) { return found({movieRelease("GRP", 'a')}); };
    h.controllers->scripts = {ControllerScript{.statuses = {StreamStatus::stalled(StallReason::slowDownload)}}};
    h.blocklist->failReads = true;  // a failed read counts as an empty blocklist
    const Watched play = h.begin(movieRequest());
    // A slow-download stall isn't fatal by itself, unlike a stall for lack of peers. The play is
    // still open at 59 s and ends when the clock reaches 60 s.
    h.advance(59s);
    EXPECT_FALSE(*play.done);
    h.advance(1s);
    ASSERT_TRUE(*play.done);
    EXPECT_EQ(errorOf<PlayPipelineError>(play),
              PlayPipelineError::allAttemptsFailed(1, "The release took too long to start."));
    // Released by title and the hash the indexer gave.
    ASSERT_EQ(h.blocklist->rows.size(), 1u);
    EXPECT_EQ(h.blocklist->rows[0].infoHash, base::InfoHash::from(std::string(40, 'a')));
}

TEST(PlayPipeline, CancellingMidAttemptRemovesTheTorrentAndBlocklistsNothing) {
    PipelineHarness h;
    h.search->answer = [](const core::TorznabQuery&) { return found({movieRelease("GRP", 'a')}); };
    // The teardown itself waits; the cancellation that ended the play must not cut it short.
    h.controllers->scripts = {ControllerScript{.statuses = {StreamStatus::findingPeers()}, .stopDelay = 1s}};
    const Watched play = h.begin(movieRequest());
    EXPECT_FALSE(*play.done);
    play.operation.cancel();
    h.settle();
    // The cancellation has been delivered, but the one-second stop is still running. The play may
    // report done only once that teardown has finished.
    EXPECT_FALSE(*play.done);
    h.advance(1s);
    ASSERT_TRUE(*play.done);
    EXPECT_TRUE(base::isCancellation(*play.error));
    EXPECT_EQ(h.controllers->made.front()->stops, (std::vector<std::pair<bool, bool>>{{true, true}}));
    // Cancelling says nothing about the quality of the release, so it isn't blocklisted, its grab
    // keeps the grabbed outcome and no failed status is shown.
    EXPECT_TRUE(h.blocklist->rows.empty());
    EXPECT_TRUE(h.history->rows.empty());
    ASSERT_EQ(h.grabs->rows.size(), 1u);
    EXPECT_EQ(h.grabs->rows[0].outcome, core::Grab::Outcome::grabbed);
    EXPECT_NE(play.statuses->back().phase, Phase::failed);
}

TEST(PlayPipeline, MagnetPeersGoFirstThenTheConfiguredOnes) {
    PipelineHarness h;
    core::IndexerRelease release = movieRelease("GRP", 'a');
    // Without an indexer hash, the play has to work from the magnet link. Its x.pe value decodes
    // to [::1]:6881, which becomes host "::1" and port 6881, with the brackets removed.
    release.infoHash.reset();
    release.magnetURL = base::Url::parse("magnet:?xt=urn:btih:" + std::string(40, 'a') + "&x.pe=%5B%3A%3A1%5D%3A6881");
    h.search->answer = [&](const core::TorznabQuery&) { return found({release}); };
    h.configuration.extraPeers = {{"127.0.0.1", 7000}};
    const Watched play = h.begin(movieRequest());
    ASSERT_TRUE(*play.stream);
    const auto& controller = *h.controllers->made.front();
    EXPECT_EQ(controller.peers, (std::vector<PeerEndpoint>{{"::1", 6881}, {"127.0.0.1", 7000}}));
    ASSERT_TRUE(controller.source && controller.source->isMagnet());
    // Without a hash from the indexer, the chosen release names the started torrent.
    EXPECT_EQ((*play.stream)->release.infoHash, base::InfoHash::from(std::string(40, 'c')));
}

TEST(PlayPipeline, WarmsTheFirstThreeLinksAndKeepsAFailedOneWithoutRefetching) {
    PipelineHarness h;
    std::vector<core::IndexerRelease> releases;
    for (const char* group : {"AAA", "BBB", "CCC", "DDD", "EEE"}) {
        core::IndexerRelease r = episodeRelease(group, 'a');
        // Dropping the hash leaves the .torrent link as the one way to start. It also keeps the
        // five releases from being taken for the same torrent, since all were built from the digit
        // 'a'.
        r.infoHash.reset();
        r.downloadURL = base::Url::parse(std::string("http://indexer.example/") + group + ".torrent");
        releases.push_back(r);
    }
    h.search->answer = [&](const core::TorznabQuery&) { return found(releases); };
    h.fetchAnswer = [](const base::Url& url) -> TorrentFileDownload::Bytes {
        if (url.path == "/BBB.torrent") throw TorrentSourceError::httpStatus(404);
        return {'d', 'e'};
    };
    // This single script serves every controller that is started. If later ones fell back to the
    // default behaviour, the second attempt could succeed and the budget would not be used up.
    h.controllers->scripts = {
        ControllerScript{.startError = std::make_exception_ptr(StreamControllerError::noPlayableFile())}};
    const Watched play = h.begin(episodeRequest({1, 2}));
    ASSERT_TRUE(*play.done);
    // Three warmed up front, the fourth at its attempt, the fifth never (the budget is four).
    EXPECT_EQ(h.fetched.size(), 4u);
    // Works on a copy because h.fetched is searched again below. Sorting puts equal links side by
    // side, so std::unique returns the end only when no link was fetched twice.
    std::vector<std::string> unique = h.fetched;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
    const auto link404 = std::find_if(h.blocklist->rows.begin(), h.blocklist->rows.end(),
                                      [](const auto& row) { return row.releaseTitle.ends_with("BBB"); });
    // The five releases differ only in name, so the test doesn't fix which one the budget leaves
    // out. BBB's row is checked only if its link was fetched.
    if (std::find(h.fetched.begin(), h.fetched.end(), "http://indexer.example/BBB.torrent") != h.fetched.end()) {
        ASSERT_NE(link404, h.blocklist->rows.end());
        EXPECT_EQ(link404->reason, "The indexer's download link failed (HTTP 404). Try another release.");
    }
    // No hash and no magnet link: blocklisted by title only, and nothing is skipped.
    for (const auto& row : h.blocklist->rows) EXPECT_EQ(row.infoHash, std::nullopt);
    // A failed warm-up still uses its attempt (and its controller, which is stopped unstarted).
    EXPECT_EQ(h.controllers->made.size(), 4u);
}

TEST(PlayPipeline, AttachReconnectsWithTheFirstTimeoutAndNeverRemovesTheDownload) {
    ChosenRelease chosen{.title = "Quiet.Orbit.2019.1080p.WEB-DL.x264-GRP", .grabID = base::Uuid::random()};
    {
        PipelineHarness h;
        h.configuration.extraPeers = {{"127.0.0.1", 7000}};
        // Attaching starts from a known torrent id and an earlier choice, so nothing is searched
        // or ranked and the chosen release must come back unchanged. With no magnet link, the
        // peers are just the configured ones.
        const Watched play = h.attach(movieRequest(), torrent::TorrentID::from(std::string(40, 'c')), chosen);
        ASSERT_TRUE(*play.stream);
        EXPECT_EQ((*play.stream)->release, chosen);
        const auto& controller = *h.controllers->made.front();
        EXPECT_EQ(controller.attachedTo, torrent::TorrentID::from(std::string(40, 'c')));
        EXPECT_EQ(controller.metadataTimeout, std::chrono::duration_cast<base::Clock::Duration>(20s));
        EXPECT_EQ(controller.peers, (std::vector<PeerEndpoint>{{"127.0.0.1", 7000}}));
        EXPECT_EQ(play.statuses->front().message, "Reconnecting to your download\u2026");
        EXPECT_EQ(play.statuses->back().phase, Phase::ready);
    }
    {
        PipelineHarness h;
        h.controllers->scripts = {ControllerScript{.statuses = {StreamStatus::stalled(StallReason::noPeers)}}};
        const Watched play = h.attach(movieRequest(), torrent::TorrentID::from(std::string(40, 'c')), chosen);
        ASSERT_TRUE(*play.done);
        // The same stall that costs a normal play one attempt ends an attach at once, with its own
        // error type and no next release to try.
        const auto failure = errorOf<AttachFailure>(play);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->reason(), "Can't find anyone sharing this release right now.");
        // Both stop flags are false, so the download the user already had is kept. No grab or
        // blocklist row is written either.
        EXPECT_EQ(h.controllers->made.front()->stops, (std::vector<std::pair<bool, bool>>{{false, false}}));
        EXPECT_TRUE(h.grabs->rows.empty());
        EXPECT_TRUE(h.blocklist->rows.empty());
    }
}

TEST(PlayPipeline, NothingAcceptedCountsEachReleaseOnceAcrossStages) {
    PipelineHarness h;
    core::IndexerRelease other = episodeRelease("AAA", 'a');
    other.title = "Other.Show.S01E02.1080p.WEB-DL.x264-AAA";
    core::IndexerRelease another = episodeRelease("BBB", 'b');
    another.title = "Another.Show.S01E02.1080p.WEB-DL.x264-BBB";
    // Both releases name another show and come back in all four stages. That makes eight
    // sightings, but the error must count 2.
    h.search->answer = [&](const core::TorznabQuery&) { return found({other, another}); };
    const Watched play = h.begin(episodeRequest({1, 2}));
    ASSERT_TRUE(*play.done);
    EXPECT_EQ(h.search->queries.size(), 4u);
    const auto error = errorOf<PlayPipelineError>(play);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), PlayPipelineError::Kind::nothingSuitable);
    EXPECT_EQ(error->first(), 2);
    // The prefix stops before the plural ending, so the test fixes the count and the cause but not
    // the rest of the wording.
    EXPECT_TRUE(error->text().starts_with("2 different title")) << error->text();
    EXPECT_TRUE(h.controllers->made.empty());
    EXPECT_TRUE(h.grabs->rows.empty());
    EXPECT_EQ(play.statuses->back().attempt, 1);
}

}  // namespace
}  // namespace pellora::engine
