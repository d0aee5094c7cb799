// Playback over the real container (an in-memory database, fixture metadata) with scripted play
// runs and stream sessions: resolving targets, local files, showing a playback again, forwarding
// statuses, the player's callbacks, the stream start with its history and monitor entry, and the
// hand-off of completed files to the importer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/services/ActivePlayback.hpp"
#include "app/services/AppServices.hpp"
#include "app/services/DownloadMonitor.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "core/records/SecretStore.hpp"
#include "core/records/SqlHistoryRepository.hpp"
#include "engine/import/ImportCoordinator.hpp"
#include "support/PlaybackFakes.hpp"
#include "support/PrivateSessionBus.hpp"
#include "support/ServicesTestSupport.hpp"
#include "ui/Scheduler.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {
namespace {

using engine::PlayStatus;
using test::FakeStreamControl;
using test::makeStream;
using test::runOnMain;
using ui::PlayerBufferingStatus;
using Phase = engine::PlayStatus::Phase;
using namespace std::chrono_literals;

// Runs the real services and replaces their edges: the presenter records each player request, the
// starter records each run without doing any work, and the clock is virtual. A test calls play,
// then moves the run along by hand with status, succeed or fail, and reads the outcome from the
// request, the database or the monitor. Work that the services start in the background needs
// until() before it can be checked.
class PlaybackTest : public ::testing::Test {
protected:
    // The hooks are put in place before a test can call play, so that no test reaches a real
    // player, timer or search.
    void SetUp() override {
        services = AppServices::create(false, true, core::AppDatabase::inMemory(),
                                       std::make_shared<core::InMemorySecretStore>());
        services->presenter = &presenter;
        services->playbackClock = scheduler;
        services->playStarter = starter;
        // Joins title and detail into one string so that a test can compare whole notices. A
        // missing detail becomes empty text, and the third argument is ignored.
        services->announce = [this](const QString& title, const std::optional<QString>& detail, const QString&) {
            notices.push_back(title + QStringLiteral(" | ") + detail.value_or(QString()));
        };
    }

    // Builds a series whose episodes differ on purpose: episode 1 has a title but no runtime, the
    // others have 42 minutes but no title. With the default of three, the library holds four
    // episodes, because a special is added too. Each call replaces seriesEpisodes, so episode()
    // then looks in the newest series.
    core::Title addSeries(int episodes = 3) {
        auto title = core::Title::make(
            {.id = base::Uuid::random(), .kind = core::TitleKind::series, .title = "Harbor Lights", .year = 2024});
        core::SeasonDraft season{.seasonNumber = 1, .monitored = true, .episodes = {}};
        for (int n = 1; n <= episodes; ++n) {
            season.episodes.push_back({.episodeNumber = n,
                                       .title = n == 1 ? std::optional<std::string>("Pilot") : std::nullopt,
                                       .runtime = n == 1 ? std::nullopt : std::optional<std::int64_t>(42),
                                       .monitored = true});
        }
        // The special is there even when the series is asked for with 0 episodes, which gives the
        // tests a title that has an episode but none that may be chosen.
        core::SeasonDraft specials{.seasonNumber = 0, .monitored = false, .episodes = {{.episodeNumber = 1}}};
        const auto added = runOnMain(services->library()->add(title, {specials, season}));
        // The drafts carry no ids, so the stored episodes are read back for the tests to compare
        // and to key watch states.
        seriesEpisodes = runOnMain(services->library()->episodes(added.id));
        return added;
    }

    core::Title addMovie(std::optional<std::int64_t> tmdbId = std::nullopt) {
        auto title = core::Title::make(
            {.id = base::Uuid::random(), .kind = core::TitleKind::movie, .tmdbId = tmdbId, .title = "Quiet Meridian"});
        return runOnMain(services->library()->add(title, {}));
    }

    // The pair must exist in the series added last, as the search result is dereferenced directly.
    // The reference points into seriesEpisodes and doesn't outlive the next addSeries.
    const core::Episode& episode(std::int64_t season, std::int64_t number) const {
        return *std::find_if(seriesEpisodes.begin(), seriesEpisodes.end(), [&](const core::Episode& e) {
            return e.seasonNumber == season && e.episodeNumber == number;
        });
    }

    // Returns once the play call has finished, so runs, requests and notices can be checked right
    // after it without waiting.
    void play(PlayTarget target) { runOnMain(services->play(std::move(target))); }

    // Turns the event loop until `done` holds.
    bool until(const std::function<bool()>& done) { return test::pumpUntil(done, 20s); }

    // Reads every status a presented request's feed yields.
    std::shared_ptr<std::vector<PlayerBufferingStatus>> collect(const PlayerRequest& request) {
        // Shared between the test and the reading task, since the task goes on adding statuses
        // after this method has returned.
        auto seen = std::make_shared<std::vector<PlayerBufferingStatus>>();
        // The lambda captures nothing and takes the feed and the list as parameters. A coroutine
        // keeps its parameters in its own frame, whereas captures would be gone with the temporary
        // lambda at its first suspension. The loop ends when the feed yields no further status.
        base::spawnTask(ui::mainExecutor(),
                        [](std::shared_ptr<PlayerStatusFeed> feed,
                           std::shared_ptr<std::vector<PlayerBufferingStatus>> out) -> asio::awaitable<void> {
                            while (auto status = co_await feed->next()) out->push_back(*status);
                        }(request.statusUpdates, seen));
        return seen;
    }

    // Returns shared ownership, so a test can go on looking at a playback after the list has
    // changed. With no active playback, at() throws and the test fails there.
    std::shared_ptr<ActivePlayback> playback() const { return services->activePlaybacks.at(0); }
    // Runs are counted in the order they were started; retries, fallbacks and next episodes add to
    // the same list.
    test::FakeRun& run(std::size_t index) const { return *starter->runs.at(index); }

    // Empty until the first write for this id has landed, so tests wait for a value before they
    // dereference it.
    std::optional<core::WatchState> watchState(const base::Uuid& id) {
        return runOnMain(services->watchStates()->state(id));
    }
    // Looks up events by the torrent's hash, at most 10, so a test that counts starts needs a hash
    // of its own for each stream.
    std::vector<core::HistoryEvent> history(const std::string& hex) {
        return runOnMain(services->history()->events(core::HistoryEntityType::torrent, hex, 10));
    }

    // Members are destroyed in reverse order: the fixture lets go of services before the
    // presenter, to which services holds a plain pointer, and the sandbox goes last.
    test::ServicesSandbox sandbox;
    test::FakePresenter presenter;
    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    std::shared_ptr<test::FakeStarter> starter = std::make_shared<test::FakeStarter>();
    std::shared_ptr<AppServices> services;
    std::vector<core::Episode> seriesEpisodes;
    std::vector<QString> notices;
};

// ---- resolving a target ---------------------------------------------------------------------------

TEST_F(PlaybackTest, TargetsThatResolveToNothingAreAnnounced) {
    // An id that isn't in the library ends in the generic sentence, while the two cases after it,
    // where the title exists but no episode fits, say that nothing was found.
    play(PlayTarget::title(base::Uuid::random()));
    // With 0 regular episodes the series still holds its special, which must not be picked to fill
    // the gap.
    const auto series = addSeries(0);
    play(PlayTarget::title(series.id));
    // The series has seasons 0 and 1, so an explicit 4x1 isn't replaced by another episode.
    play(PlayTarget::episode(addSeries().id, 4, 1));
    EXPECT_THAT(notices,
                ::testing::ElementsAre(
                    QStringLiteral("Couldn't start playback | Something went wrong starting the stream. Try again."),
                    QStringLiteral("Couldn't start playback | Couldn't find anything to play. Your indexers "
                                   "returned no releases for this title."),
                    QStringLiteral("Couldn't start playback | Couldn't find anything to play. Your indexers "
                                   "returned no releases for this title.")));
    EXPECT_TRUE(services->activePlaybacks.empty());
    EXPECT_TRUE(presenter.requests.empty());
}

TEST_F(PlaybackTest, ResolutionChoosesTheEpisodeTheScopeAndTheStart) {
    const auto series = addSeries();
    const auto& e1 = episode(1, 1);
    const auto& e3 = episode(1, 3);
    // 600 of 1200 seconds is half, short of the 0.9 passed along, so the episode stays unwatched
    // and can be resumed.
    runOnMain(services->watchStates()->recordProgress(e1.id, series.id, 600, 1200, 0.9));
    // Without a duration no share can be worked out, so this position too leaves the episode
    // unwatched.
    runOnMain(services->watchStates()->recordProgress(e3.id, series.id, 312.4, std::nullopt, 0.9));

    // A bare title target picks the next episode to play, here the half-watched 1x1, and narrows
    // the scope to that one episode instead of its season.
    auto context = runOnMain(services->resolve(PlayTarget::title(series.id)));
    EXPECT_EQ(context.current, e1);
    EXPECT_EQ(context.startAt, 600);
    EXPECT_EQ(context.scope, engine::PlayScope::episode({1, 1}));
    EXPECT_EQ(context.episodes.size(), 4u) << "specials included";

    // Naming an episode resumes it at its stored position, unlike naming the start of a season
    // below.
    context = runOnMain(services->resolve(PlayTarget::episode(series.id, 1, 3)));
    EXPECT_EQ(context.current, e3);
    EXPECT_EQ(context.startAt, 312.4);

    context = runOnMain(services->resolve(PlayTarget::season(series.id, 1, 3)));
    EXPECT_EQ(context.current, e3);
    EXPECT_EQ(context.startAt, std::nullopt) << "a named start plays from the beginning";
    EXPECT_EQ(context.scope, engine::PlayScope::season(1, {1, 3}));

    // The fallback lands on 1x1, which has 600 seconds stored, and still starts from the
    // beginning: the rule for season targets holds for the fallback as well.
    context = runOnMain(services->resolve(PlayTarget::season(series.id, 1, 9)));
    EXPECT_EQ(context.current, e1) << "no episode 9: the next episode of the season";
    EXPECT_EQ(context.startAt, std::nullopt);

    // Overwrites the earlier 312.4 with 5.0, which lies on the exclusive bound and so gives no
    // resume position.
    runOnMain(services->watchStates()->recordProgress(e3.id, series.id, 5.0, std::nullopt, 0.9));
    EXPECT_EQ(runOnMain(services->resolve(PlayTarget::episode(series.id, 1, 3))).startAt, std::nullopt);

    const auto movie = addMovie();
    // A movie ignores the season and episode numbers of the target instead of failing on them.
    context = runOnMain(services->resolve(PlayTarget::episode(movie.id, 2, 2)));
    EXPECT_EQ(context.scope, engine::PlayScope::movie());
    EXPECT_EQ(context.current, std::nullopt);
    EXPECT_TRUE(context.episodes.empty());
}

TEST_F(PlaybackTest, ThePlayRequestCarriesTheTitleFactsProfileAndEpisodes) {
    const auto series = addSeries();
    auto context = runOnMain(services->resolve(PlayTarget::episode(series.id, 1, 1)));
    auto request = runOnMain(services->makePlayRequest(context));
    // The episode being played, 1x1, has no runtime, so the value comes from 1x2.
    EXPECT_EQ(request.title.runtimeMinutes, 42) << "the first episode with a runtime";
    // The series was added without a profile, so the default preset fills in.
    EXPECT_EQ(request.profile.name, AppServices::defaultQualityPreset().name);
    EXPECT_EQ(request.episodes.size(), 4u);
    EXPECT_EQ(request.episodeID, episode(1, 1).id);
    // An episode without an air date is passed on without one but marked as aired, the same
    // reading as in the choice of the next episode.
    EXPECT_EQ(request.episodes[0].airDate, std::nullopt);
    EXPECT_TRUE(request.episodes[0].isAired);

    // Fixture metadata gives the demo film's runtime and IMDb id.
    const auto movie = addMovie(99000002);
    context = runOnMain(services->resolve(PlayTarget::title(movie.id)));
    request = runOnMain(services->makePlayRequest(context));
    EXPECT_EQ(request.title.runtimeMinutes, 1);
    EXPECT_EQ(request.title.imdbID, "tt99000002");
    // For a movie both the list and the episode id stay empty, so the request holds nothing that
    // could be taken for an episode.
    EXPECT_TRUE(request.episodes.empty());
    EXPECT_EQ(request.episodeID, std::nullopt);
    EXPECT_EQ(request.origin, core::Grab::Origin::stream);
}

// ---- a local file -----------------------------------------------------------------------------------

TEST_F(PlaybackTest, ALocalFileKeepsItsWatchProgress) {
    const auto series = addSeries();
    auto context = runOnMain(services->resolve(PlayTarget::episode(series.id, 1, 2)));
    // Set by hand because nothing is stored for this episode; the value has to reach the request
    // as its start position.
    context.startAt = 600;
    // Goes straight to the presenter without a run, so the request is there as soon as the call
    // returns.
    services->playLocalFile(context, "/media/harbor/s01e02.mkv");
    ASSERT_EQ(presenter.requests.size(), 1u);
    const auto& request = presenter.last();
    // The address is known at once, so the source holds it directly and not through a resolver.
    EXPECT_EQ(request.source.immediate()->toString(), "file:///media/harbor/s01e02.mkv");
    EXPECT_EQ(request.startPosition, 600);
    EXPECT_EQ(request.subtitle, QStringLiteral("S1 · E2"));
    // With a file on disk there is no run to report on or to start again, so the request has
    // neither a status feed nor a retry.
    EXPECT_EQ(request.statusUpdates, nullptr);
    EXPECT_FALSE(request.onRetry);
    ASSERT_EQ(request.episodes.size(), 3u) << "specials are left out of the strip";
    EXPECT_EQ(request.episodes[1].title, QStringLiteral("Episode 2"));
    EXPECT_EQ(request.currentEpisodeID, ui::qtext(episode(1, 2).id.upperText()));

    const auto id = episode(1, 2).id;
    // 2700 of 3000 is exactly 0.9, which already counts as watched. The write happens in the
    // background, so the test waits for the state to appear.
    request.onPositionChange(2700, 3000);
    ASSERT_TRUE(until([&] { return watchState(id).has_value(); }));
    EXPECT_TRUE(watchState(id)->watched);
    // Closing reports a position and no duration; the 3000 seconds checked below must come from
    // the earlier position change.
    request.onClose(1200);
    ASSERT_TRUE(until([&] { return watchState(id)->positionSeconds == 1200; }));
    EXPECT_EQ(watchState(id)->durationSeconds, 3000) << "closing keeps the known duration";
    // A local file isn't tracked as an active playback, though its callbacks still write the watch
    // state.
    EXPECT_TRUE(services->activePlaybacks.empty());
}

// ---- a streamed playback -------------------------------------------------------------------------

TEST_F(PlaybackTest, ABegunRunFeedsThePlayerPausesAfterChoosingAndRecordsTheStream) {
    const auto series = addSeries();
    play(PlayTarget::episode(series.id, 1, 1));
    ASSERT_EQ(starter->runs.size(), 1u);
    ASSERT_EQ(presenter.requests.size(), 1u);
    const auto& request = presenter.last();
    EXPECT_EQ(request.title, QStringLiteral("Harbor Lights"));
    EXPECT_EQ(request.subtitle, QStringLiteral("S1 · E1 · Pilot"));
    // The player is shown before a stream exists, so its source is a resolver that it awaits, not
    // an address.
    ASSERT_NE(request.source.resolver(), nullptr);
    // Counts presentations of the same playback: 1 here, and 2 once it is shown again.
    EXPECT_EQ(playback()->generation, 1);
    EXPECT_EQ(run(0).request.scope, engine::PlayScope::episode({1, 1}));
    const auto seen = collect(request);

    // The first two statuses arrive at once. The third is held back for 900 ms after the choosing
    // status, so that the chosen release can be read before the text changes.
    run(0).status(Phase::searching, "Looking for releases…");
    run(0).status(Phase::choosing, "Picked the best release.");
    run(0).status(Phase::connecting, "Connecting…");
    ASSERT_TRUE(until([&] { return seen->size() == 2; }));
    // Checks the edge of the pause on the virtual clock: at 899 ms the third status is still held,
    // and 1 ms more lets it through.
    scheduler->advance(899ms);
    // A condition that never holds turns the loop for the full 50 ms, giving a status that came
    // too early the chance to show up.
    test::pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(seen->size(), 2u) << "the next status waits for the pause";
    scheduler->advance(1ms);
    ASSERT_TRUE(until([&] { return seen->size() == 3; }));
    EXPECT_EQ(seen->at(2), PlayerBufferingStatus::preparing(QStringLiteral("Connecting…")));

    const auto control = std::make_shared<FakeStreamControl>();
    const auto stream = makeStream(control, {{1, 1}});
    run(0).succeed(stream);
    // The playback subscribes to the session in the background. Sending a status before both
    // producers exist would leave it without a reader.
    ASSERT_TRUE(until([&] { return !control->statusProducers.empty() && !control->eventProducers.empty(); }));
    EXPECT_TRUE(playback()->stream.has_value());
    control->sendStatus(engine::StreamStatus::buffering(3, 100));
    ASSERT_TRUE(until([&] { return seen->size() == 4; }));
    EXPECT_EQ(seen->back(), PlayerBufferingStatus::buffering(3));

    // The resolver handed out before the stream existed now yields the address of the stream that
    // the run delivered.
    const auto url = runOnMain((*request.source.resolver())());
    EXPECT_EQ(url, stream.url);

    // The start is recorded once, under the torrent's hash, with the release title and grab id as
    // payload.
    const auto events = history(control->hex);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, core::HistoryEventType::streamStarted);
    EXPECT_EQ(events[0].titleId, series.id);
    EXPECT_EQ(events[0].payload,
              base::JSONValue(base::JSONObject{{"release", base::JSONValue(stream.release.title)},
                                               {"grab", base::JSONValue(stream.release.grabID.upperText())}}));
    const auto entries = runOnMain(services->monitor()->activeEntries());
    ASSERT_EQ(entries.size(), 1u);
    // The monitor's label is the title and the episode subtitle joined into one line, and the
    // progress id uses the same form as the playback rules.
    EXPECT_EQ(entries[0].label, "Harbor Lights · S1 · E1 · Pilot");
    EXPECT_EQ(entries[0].progressIDs, std::vector<std::string>{series.id.upperText() + "-s1e1"});
    EXPECT_FALSE(entries[0].isStreamOnly);
    // Checked as a lower bound, since the exact number of changes isn't what the test is about.
    EXPECT_GE(services->libraryRevision(), 1);
}

// A failed playback no longer counts as running content: playing the title again adds a second
// playback and run. Its own player can still revive it through retry.
TEST_F(PlaybackTest, AFailedRunIsNotShownAgainAndARetryStartsAFreshOne) {
    const auto movie = addMovie();
    play(PlayTarget::title(movie.id));
    // Kept by pointer, because a second playback joins the list below and the checks at the end
    // are about this one.
    const auto first = playback();
    run(0).fail();
    ASSERT_TRUE(until([&] { return first->pipelineFailed; }));
    EXPECT_FALSE(first->stream.has_value());

    play(PlayTarget::title(movie.id));
    ASSERT_EQ(services->activePlaybacks.size(), 2u) << "the failed playback stays, a new one begins";
    ASSERT_EQ(starter->runs.size(), 2u);

    // The front request belongs to the first, failed playback. Its retry starts run number three
    // inside the same playback and clears the failure.
    presenter.requests.front().onRetry();
    ASSERT_EQ(starter->runs.size(), 3u);
    EXPECT_FALSE(first->pipelineFailed);
    // With the failure cleared, the playback matches the same content again and could be shown for
    // the next play.
    EXPECT_TRUE(first->matches(runOnMain(services->resolve(PlayTarget::title(movie.id)))));
}

// When the title is already being downloaded, the run first attaches to that torrent. If this
// fails, the viewer sees no failure: an ordinary run takes over and writes to the same feed.
TEST_F(PlaybackTest, AFailedAttachmentFallsBackToOneNewRunInTheSameFeed) {
    const auto movie = addMovie();
    const auto control = std::make_shared<FakeStreamControl>();
    const auto earlier = makeStream(control, {{1, 1}});
    // The entry under the movie's id is what makes play attach to this torrent instead of
    // searching.
    runOnMain(services->monitor()->registerEntry(DownloadMonitor::Entry{.id = base::InfoHash::from(control->hex),
                                                                        .titleID = movie.id,
                                                                        .label = "Quiet Meridian",
                                                                        .releaseName = earlier.release.title,
                                                                        .release = earlier.release,
                                                                        .progressIDs = {},
                                                                        .startedAt = base::currentDate(),
                                                                        .isStreamOnly = false},
                                                 "/downloads"));
    play(PlayTarget::title(movie.id));
    ASSERT_EQ(starter->runs.size(), 1u);
    EXPECT_EQ(run(0).attachedTo, torrent::TorrentID::from(control->hex));
    const auto seen = collect(presenter.last());
    // The virtual clock isn't moved here. If the pause after choosing applied, the second status
    // would stay held and only one would arrive.
    run(0).status(Phase::choosing, "Reconnecting to your download…");
    run(0).status(Phase::connecting, "Connecting…");
    ASSERT_TRUE(until([&] { return seen->size() == 2; })) << "an attachment never pauses";

    run(0).fail();
    ASSERT_TRUE(until([&] { return starter->runs.size() == 2; }));
    // The second run must not attach again, or it would go back to the download that has just
    // failed.
    EXPECT_FALSE(run(1).attachedTo.has_value());
    EXPECT_FALSE(playback()->pipelineFailed);
    // The reader set up before the failure receives this status, which shows that both runs share
    // one feed.
    run(1).status(Phase::searching, "Looking for releases…");
    ASSERT_TRUE(until([&] { return seen->size() == 3; }));
    EXPECT_EQ(presenter.requests.size(), 1u) << "the presented player stays";
    // Uses a hash of its own, so the history entry waited for below can come only from the second
    // run. Unlike an attachment, this run records its start.
    run(1).succeed(makeStream(std::make_shared<FakeStreamControl>(std::string(40, 'b')), {{1, 1}}));
    ASSERT_TRUE(until([&] { return history(std::string(40, 'b')).size() == 1; }));
    EXPECT_EQ(starter->runs.size(), 2u);
}

// Follows one playback through its stages: still searching, streaming the wanted episode, and
// streaming a pack that has to move. In all of them the playback is shown again without a second
// run.
TEST_F(PlaybackTest, ARunningPlaybackIsShownAgainForTheSameContent) {
    const auto series = addSeries();
    play(PlayTarget::episode(series.id, 1, 2));
    play(PlayTarget::episode(series.id, 1, 2));
    EXPECT_EQ(starter->runs.size(), 1u) << "still searching: no second run";
    EXPECT_EQ(playback()->generation, 2);
    EXPECT_EQ(presenter.requests.size(), 2u);

    const auto control = std::make_shared<FakeStreamControl>();
    // Lists 1x1 and 1x2 and is made as a pack, which lets it move on to an episode outside that
    // list.
    run(0).succeed(makeStream(control, {{1, 1}, {1, 2}}, true));
    // Waits for the history entry as well, so that the count at the end can tell whether showing
    // the playback again adds another.
    ASSERT_TRUE(until([&] { return playback()->stream.has_value() && history(control->hex).size() == 1; }));

    play(PlayTarget::episode(series.id, 1, 2));
    // 1x2 is in the stream's list, so the first address is kept and the session isn't asked to
    // move. The source is now a direct address, as the stream exists.
    EXPECT_EQ(presenter.last().source.immediate()->toString(), "http://127.0.0.1:9/stream/first/e.mkv");

    // Episode 3 is not listed: the pack stream moves to it; scope and request stay the first play's.
    play(PlayTarget::episode(series.id, 1, 3));
    EXPECT_EQ(control->advances, (std::vector<core::EpisodeRef>{{1, 3}}));
    EXPECT_EQ(presenter.last().source.immediate()->toString(), "http://127.0.0.1:9/stream/next/e.mkv");
    EXPECT_EQ(playback()->context.current, episode(1, 3));
    EXPECT_EQ(playback()->pipelineRequest.scope, engine::PlayScope::episode({1, 2}));
    EXPECT_EQ(history(control->hex).size(), 1u) << "showing again records no history";
    EXPECT_EQ(services->activePlaybacks.size(), 1u);
    EXPECT_EQ(starter->runs.size(), 1u);
}

// The counterpart of the pack case: a stream that holds 1x2 alone can't move, so 1x3 gets a
// playback and run of its own while the first playback stays active.
TEST_F(PlaybackTest, ASingleEpisodeStreamDoesNotServeAnotherEpisode) {
    const auto series = addSeries();
    play(PlayTarget::episode(series.id, 1, 2));
    run(0).succeed(makeStream(std::make_shared<FakeStreamControl>(), {{1, 2}}));
    // The stream has to be in place before the second play, otherwise the choice would be made for
    // a playback that is still searching.
    ASSERT_TRUE(until([&] { return playback()->stream.has_value(); }));
    play(PlayTarget::episode(series.id, 1, 3));
    EXPECT_EQ(services->activePlaybacks.size(), 2u);
    EXPECT_EQ(starter->runs.size(), 2u);
    EXPECT_FALSE(run(1).attachedTo.has_value()) << "the monitor's entry holds episode 2 only";
}

TEST_F(PlaybackTest, AMovieJoinsTheEarliestDownloadOfItAndKeepsProgressUnderItsTitle) {
    const auto movie = addMovie();
    // Registers a download of this movie under a given hash and start time. The hash's first
    // character goes into the release name, so the two entries can be told apart.
    const auto register_ = [&](std::string hex, base::Date startedAt) {
        engine::ChosenRelease release;
        release.title = "Quiet.Meridian.2024.1080p-" + hex.substr(0, 1);
        runOnMain(services->monitor()->registerEntry(DownloadMonitor::Entry{.id = base::InfoHash::from(hex),
                                                                            .titleID = movie.id,
                                                                            .label = "Quiet Meridian",
                                                                            .releaseName = release.title,
                                                                            .release = release,
                                                                            .progressIDs = {},
                                                                            .startedAt = startedAt,
                                                                            .isStreamOnly = false},
                                                     "/downloads"));
    };
    // The later download is registered first and the one started an hour earlier second, so the
    // result shows that the start time decides and not the order of registration.
    register_(std::string(40, 'e'), base::currentDate());
    register_(std::string(40, 'd'), base::currentDate() - 1h);
    play(PlayTarget::title(movie.id));
    EXPECT_EQ(run(0).attachedTo, torrent::TorrentID::from(std::string(40, 'd')));
    // A movie has no episode to show: the subtitle and strip are empty and no current episode is
    // marked.
    EXPECT_EQ(presenter.last().subtitle, QString());
    EXPECT_TRUE(presenter.last().episodes.empty());
    EXPECT_EQ(presenter.last().currentEpisodeID, std::nullopt);

    // Has the same hash as the entry that was joined, so the stream belongs to that download and
    // not to a new one.
    const auto control = std::make_shared<FakeStreamControl>(std::string(40, 'd'));
    run(0).succeed(makeStream(control, {{1, 1}}));
    ASSERT_TRUE(until([&] { return playback()->stream.has_value() && !control->eventProducers.empty(); }));
    EXPECT_TRUE(history(control->hex).empty()) << "an attachment joins a start recorded before";
    // A movie has no episode id to store progress under, so the title's own id serves as both the
    // key and the title.
    presenter.last().onPositionChange(50, 100);
    ASSERT_TRUE(until([&] { return watchState(movie.id).has_value(); }));
    EXPECT_EQ(watchState(movie.id)->titleId, movie.id);
    const auto entries = runOnMain(services->monitor()->activeEntries());
    // Still the two entries registered above; joining one of them adds no third. Without episodes
    // their progress ids stay empty.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].label, "Quiet Meridian");
    EXPECT_TRUE(entries[0].progressIDs.empty());
}

// ---- the player's callbacks ------------------------------------------------------------------------

TEST_F(PlaybackTest, PositionsFinishAndCloseKeepTheWatchStateAndStaleCallbacksDoNothing) {
    const auto series = addSeries();
    play(PlayTarget::episode(series.id, 1, 2));
    const auto control = std::make_shared<FakeStreamControl>();
    run(0).succeed(makeStream(control, {{1, 2}}));
    ASSERT_TRUE(until([&] { return playback()->stream.has_value() && !control->eventProducers.empty(); }));
    // Copied, because the second presentation changes what last() gives back, and the callbacks of
    // the first are called again after that.
    const auto first = presenter.last();
    const auto id = episode(1, 2).id;

    // Positions are stored even when the duration is missing or 0. The session, in contrast, must
    // be told a real length, so nothing is sent to it yet.
    first.onPositionChange(100, std::nullopt);
    first.onPositionChange(200, 0.0);
    ASSERT_TRUE(until([&] { return watchState(id) && watchState(id)->positionSeconds == 200; }));
    EXPECT_TRUE(control->durations.empty()) << "no duration, or 0, does not reach the session";
    // 2700 of 3000 reaches 0.9, so the episode becomes watched, and the session gets its first
    // duration.
    first.onPositionChange(2700, 3000);
    ASSERT_TRUE(until([&] { return watchState(id)->watched; }));
    EXPECT_EQ(control->durations, std::vector<double>{3000});

    play(PlayTarget::episode(series.id, 1, 2));  // a second presentation
    // Each of these would leave its own trace if it still acted: a position of 10, a closed
    // playback, or a second run. The three checks below look for one trace each.
    first.onPositionChange(10, 3000);
    first.onClose(10);
    first.onRetry();
    // Turns the loop for 50 ms, as a write started by a stale callback would arrive later and go
    // unseen by an immediate check.
    test::pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(watchState(id)->positionSeconds, 2700) << "callbacks of a replaced presentation do nothing";
    EXPECT_EQ(services->activePlaybacks.size(), 1u);
    EXPECT_EQ(starter->runs.size(), 1u);

    const auto current = presenter.last();
    // Closing removes the playback from the active list at once, while stopping the session and
    // storing the last position follow in the background and are waited for.
    current.onClose(1500);
    EXPECT_TRUE(services->activePlaybacks.empty());
    ASSERT_TRUE(until([&] { return control->stops.size() == 1; }));
    EXPECT_EQ(control->stops[0], std::make_pair(false, false)) << "the torrent and its files stay";
    ASSERT_TRUE(until([&] { return watchState(id)->positionSeconds == 1500; }));
    // After the close even the current presentation is finished. If the second close still acted,
    // it would overwrite 1500 with 1.
    current.onFinished();
    current.onClose(1);
    test::pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(watchState(id)->positionSeconds, 1500) << "nothing acts after close";
}

// Takes both ways to a next episode in turn: the pack stream moves to 1x2, then refuses to move to
// 1x3, and a new run has to replace it.
TEST_F(PlaybackTest, TheNextEpisodeMovesThePackStreamOrStartsANewRun) {
    const auto series = addSeries();
    const auto& e2 = episode(1, 2);
    const auto& e3 = episode(1, 3);
    // Stored before playing, so that moving to 1x2 has a position to resume from.
    runOnMain(services->watchStates()->recordProgress(e2.id, series.id, 312.5, std::nullopt, 0.9));
    // Playing by season sets the season scope, which the new run at the end has to keep.
    play(PlayTarget::season(series.id, 1, 1));
    const auto control = std::make_shared<FakeStreamControl>();
    run(0).succeed(makeStream(control, {{1, 1}}, true));
    // The first start must be in the history before the move, so that a second event can be put
    // down to the next episode.
    ASSERT_TRUE(until([&] { return history(control->hex).size() == 1; }));

    const auto strip = presenter.last().episodes;
    ASSERT_EQ(strip.size(), 3u);
    // An id that belongs to no episode is ignored: no new presentation, and the current one stays.
    presenter.last().onNextEpisode(ui::PlayerEpisode{.id = QStringLiteral("not an episode")});
    test::pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(presenter.requests.size(), 1u);

    // The same stream moves to 1x2 and the player is shown again with the new address, starting at
    // the stored 312.5 seconds. Unlike showing a playback again, this adds a second start to the
    // history of the same torrent.
    presenter.last().onNextEpisode(strip[1]);
    ASSERT_TRUE(until([&] { return presenter.requests.size() == 2; }));
    EXPECT_EQ(presenter.last().source.immediate()->toString(), "http://127.0.0.1:9/stream/next/e.mkv");
    EXPECT_EQ(presenter.last().startPosition, 312.5);
    EXPECT_EQ(playback()->context.current, e2);
    ASSERT_TRUE(until([&] { return history(control->hex).size() == 2; })) << "a next episode records its start";

    // From here the session refuses to move. The old stream is then stopped, with the torrent and
    // its files left in place, before the playback goes on with a new run.
    control->advanceFails = true;
    presenter.last().onNextEpisode(strip[2]);
    ASSERT_TRUE(until([&] { return starter->runs.size() == 2; }));
    EXPECT_EQ(control->stops, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_EQ(run(1).request.scope, engine::PlayScope::season(1, {1, 3})) << "same season keeps the season scope";
    EXPECT_EQ(run(1).request.episodeID, e3.id);
    // The old stream is let go, so the player must wait on a resolver again and can't be given the
    // former address.
    EXPECT_FALSE(playback()->stream.has_value());
    EXPECT_NE(presenter.last().source.resolver(), nullptr);
    // Nothing is stored for 1x3, so it starts at 0 and doesn't take over the position of 1x2.
    EXPECT_EQ(presenter.last().startPosition, 0);
}

// ---- the import hand-off ------------------------------------------------------------------------------

TEST_F(PlaybackTest, CompletedFilesGoToTheImporterWhichConfinesTheirPaths) {
    const auto movie = addMovie();
    // Subscribed before the playback starts, so that an import event can't pass before the test
    // listens.
    auto importEvents = services->importCoordinator()->events();
    play(PlayTarget::title(movie.id));
    const auto control = std::make_shared<FakeStreamControl>(std::string(40, 'A'));
    run(0).succeed(makeStream(control, {{1, 1}}));
    // The events below need a subscriber, and the playback registers one in the background after
    // the run succeeds.
    ASSERT_TRUE(until([&] { return control->eventProducers.size() == 1; }));

    // A finished torrent alone leads to no import event here: the first one read below is about
    // the completed file.
    control->sendEvent(engine::StreamControllerEvent::torrentFinished({base::InfoHash::from(control->hex)}));
    // The path climbs two levels out of the download folder. The playback passes it on as it is,
    // and the importer decides about it.
    control->sendEvent(engine::StreamControllerEvent::fileCompleted(
        {base::InfoHash::from(control->hex)}, torrent::FileIndex{0}, "../../outside/secret.mkv", {{1, 1}}));
    const auto event = runOnMain(importEvents.next());
    ASSERT_TRUE(event.has_value());
    // The refusal is reported as a failed event that carries the path unchanged, so a listener can
    // tell which file was turned down.
    EXPECT_EQ(event->kind, engine::ImportCoordinatorEvent::Kind::failed)
        << "a path out of the download folder is refused";
    EXPECT_EQ(event->path, "../../outside/secret.mkv");
}

}  // namespace
}  // namespace pellora::app
