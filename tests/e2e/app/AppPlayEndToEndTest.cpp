// The application's play path end to end over loopback: the container built as the application
// builds it (demo mode, fixture metadata, temporary XDG folders) with a recording presenter; the
// demo series' first episode played from the status feed to ready, read with byte ranges, played
// to its end by libmpv with its positions relayed, imported into the demo library, closed, and
// played again from the imported file; then a bounded shutdown. A second run with the dead
// release checks the fallback sentence and its blocklist row.
#include <chrono>
#include <future>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/thread_pool.hpp>

#include "app/model/RealLibrary.hpp"
#include "app/player/PlayerPresenting.hpp"
#include "app/services/ActivePlayback.hpp"
#include "app/services/AppServices.hpp"
#include "app/services/DownloadMonitor.hpp"
#include "base/Files.hpp"
#include "core/library/LocalMediaResolver.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "core/records/SecretStore.hpp"
#include "core/records/SqlBlocklistRepository.hpp"
#include "core/records/SqlGrabRepository.hpp"
#include "core/records/SqlHistoryRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "engine/demo/DemoSwarm.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "support/DemoClipCache.hpp"
#include "support/PlaybackFakes.hpp"
#include "support/PrivateSessionBus.hpp"
#include "support/RunCommand.hpp"
#include "support/ServicesTestSupport.hpp"
#include "torrent/TorrentSession.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/Scheduler.hpp"

namespace pellora::app {
namespace {

using namespace std::chrono_literals;
using test::runOnMain;
using ui::PlayerBufferingStatus;

// HTTP byte ranges include both ends, so first 0 and last 65535 ask for 65536 bytes. Without
// curl's -f option an HTTP error page also exits with 0, so the status check proves only that a
// transfer took place; callers find a wrong answer by comparing the returned bytes. The address is
// quoted for the shell, where a bare "&" would cut it short.
std::string curlRange(const std::string& url, std::int64_t first, std::int64_t last) {
    const auto result =
        pellora::test::runCommand(fmt::format("curl -sS --max-time 60 -r {}-{} '{}'", first, last, url));
    EXPECT_EQ(result.status, 0);
    return result.output;
}

// The body is thrown away and only the code is printed. The doubled braces are fmt's escape, so
// curl receives %{http_code}. When no connection is made curl prints 000, which lets a caller poll
// this without treating that moment as an error.
std::string httpStatus(const std::string& url) {
    return pellora::test::runCommand(fmt::format("curl -s --max-time 30 -o /dev/null -w '%{{http_code}}' '{}'", url))
        .output;
}

// The steps have an order: build() fills services, series and episodes, a follow step then fills
// request, seen and url, and the tests read those. A fatal assertion inside a helper returns from
// that helper only, so calls to it are wrapped in ASSERT_NO_FATAL_FAILURE to stop the test as
// well.
class AppPlayEndToEnd : public ::testing::Test {
protected:
    // `shortClips`: the clips the window test asks for, 12-second episodes at 640x360.
    void build(bool deadRelease, bool shortClips = false) {
        AppServices::Seams seams;
        // The flags are captured by value, so the callback depends on nothing in build()'s frame.
        // Standard runs leave every clip option at its default; short ones come to 120 frames an
        // episode, 12 seconds at 10 frames a second.
        seams.demoOptions = [deadRelease, shortClips](engine::DemoSwarm::Options& options) {
            options.includeDeadRelease = deadRelease;
            if (!shortClips) return;
            options.episodeSeconds = 12;
            options.width = 640;
            options.height = 360;
            options.framesPerSecond = 10;
        };
        // The first attempt, on the release nobody seeds, waits for its metadata only briefly.
        if (deadRelease) {
            seams.playConfiguration = [](engine::PlayPipelineConfiguration& configuration) {
                configuration.metadataTimeoutFirstAttempt = 3s;
            };
        }
        // The database and the secrets live in memory, so no row from an earlier test can disturb
        // the exact counts asserted below.
        services = AppServices::create(true, true, core::AppDatabase::inMemory(),
                                       std::make_shared<core::InMemorySecretStore>(), std::move(seams));
        // The container gets a plain pointer to a member of the fixture, and the announcer
        // captures the fixture itself. Both are set before start() runs, so anything announced
        // while starting is recorded in notices and printed when a later assertion fails.
        services->presenter = &presenter;
        services->announce = [this](const QString& title, const std::optional<QString>& detail, const QString&) {
            notices.push_back(QString(title + QStringLiteral(" ") + detail.value_or(QString())).toStdString());
        };
        // Short and standard clips differ in length and picture size, so each kind has its own
        // cache name. keep() comes after start() has completed, not before.
        test::DemoClipCache clips(shortClips ? "short" : "standard", AppServices::demoFolder() / "swarm" / "clips");
        runOnMain(services->start(), 300s);
        clips.keep();
        ASSERT_TRUE(services->demoSwarm()) << ::testing::PrintToString(notices);
        // The demo holds exactly one series. Later steps use its id and its stored episodes
        // without searching again, so a second series would have to be told apart here.
        const auto titles =
            runOnMain(services->library()->titles(core::LibraryFilter{.kind = core::TitleKind::series}));
        ASSERT_EQ(titles.size(), 1u);
        series = titles[0];
        episodes = runOnMain(services->library()->episodes(series.id));
        ASSERT_FALSE(episodes.empty());
    }

    // Plays S1E1 and follows its status feed until it is ready.
    void playToReady() { ASSERT_NO_FATAL_FAILURE(followToReady(services->play(PlayTarget::episode(series.id, 1, 1)))); }

    // Starts a play and follows its status feed until it is ready.
    void followToReady(asio::awaitable<void> play) {
        // Counting from the requests already made lets one test play several times: a first play
        // goes from 0 to 1, the next from 1 to 2. A play that ends without presenting a player
        // leaves the count unchanged and fails here, with the notices as the explanation.
        const std::size_t before = presenter.requests.size();
        runOnMain(std::move(play));
        ASSERT_EQ(presenter.requests.size(), before + 1) << ::testing::PrintToString(notices);
        ASSERT_NO_FATAL_FAILURE(followLastRequest());
    }

    // Follows the status feed of the player last presented until it is ready.
    void followLastRequest() {
        // A streamed play carries a resolver, which yields the address later; a play from a file
        // carries an immediate address and has no resolver, so it can't be followed with this
        // helper.
        request = presenter.last();
        ASSERT_NE(request.source.resolver(), nullptr);
        // Each play gets a new list, shared with the coroutine that fills it. A coroutine still
        // reading an earlier feed goes on writing to its own list and can't add statuses to this
        // one.
        seen = std::make_shared<std::vector<PlayerBufferingStatus>>();
        // The feed and the list are passed as parameters because a coroutine copies its parameters
        // into its frame. Captures would stay in the temporary lambda, which is gone at the end of
        // this statement while the coroutine still runs. The loop ends when the feed gives no
        // further status.
        base::spawnTask(ui::mainExecutor(),
                        [](std::shared_ptr<PlayerStatusFeed> feed,
                           std::shared_ptr<std::vector<PlayerBufferingStatus>> out) -> asio::awaitable<void> {
                            while (auto status = co_await feed->next()) out->push_back(*status);
                        }(request.statusUpdates, seen));
        // Failed ends the wait as well as ready, so a broken play is reported at once with its
        // status line by the next assertion, instead of after the full 240 seconds.
        ASSERT_TRUE(until(
            [&] {
                return !seen->empty() && (seen->back().kind() == PlayerBufferingStatus::Kind::ready ||
                                          seen->back().kind() == PlayerBufferingStatus::Kind::failed);
            },
            240s));
        ASSERT_EQ(seen->back().kind(), PlayerBufferingStatus::Kind::ready) << seen->back().statusLine().toStdString();
        // The inner star reads the pointer to the resolver and the call starts it; the address is
        // taken only after ready has been seen.
        url = runOnMain((*request.source.resolver())(), 120s).toString();
    }

    // Returns every status line since the play began, not just the last, so a sentence shown
    // briefly before ready can still be found. It needs a play to have been followed first, as
    // seen is null until then.
    std::vector<std::string> statusLines() const {
        std::vector<std::string> lines;
        for (const auto& status : *seen) lines.push_back(status.statusLine().toStdString());
        return lines;
    }

    // The main executor's coroutines advance only while the main loop is pumped, so waits go
    // through here; a plain sleep on this thread would hold up the very work being waited for.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds bound = 120s) {
        return test::pumpUntil(done, bound);
    }

    // Valid only after build(), which asserts that the list isn't empty. The tests take the first
    // stored episode to be the S1E1 they play.
    const core::Episode& firstEpisode() const { return episodes.front(); }

    void shutDownWithinTheBound() {
        // The shutdown is timed as one blocking call on a steady clock, which changes to the
        // system time don't affect. Reaching the bound exactly already counts as a failure.
        const auto started = std::chrono::steady_clock::now();
        services->shutdownOnTerminate();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        EXPECT_LT(took.count(), AppServices::kShutdownSeconds);
    }

    // Members are destroyed in reverse order, so the container reference goes before the presenter
    // it points to, and the sandbox goes last. Moving services above either of them would turn
    // that round.
    test::ServicesSandbox sandbox;
    test::FakePresenter presenter;
    std::shared_ptr<AppServices> services;
    std::vector<std::string> notices;
    core::Title series;
    std::vector<core::Episode> episodes;
    PlayerRequest request;
    std::shared_ptr<std::vector<PlayerBufferingStatus>> seen;
    std::string url;
};

// The demo's titles show before its swarm and indexer are up: a play asked for meanwhile waits for
// the demo's indexer and streams, instead of failing for want of an indexer.
TEST_F(AppPlayEndToEnd, APlayAskedWhileTheDemoIsStillStartingWaitsForItsIndexer) {
    // The gate is a shared future because the options callback hands a copy of it on to the
    // session maker, and a plain future can't be copied.
    std::promise<void> release;
    AppServices::Seams seams;
    // The swarm's seeding session is made only once the play has been asked for.
    seams.demoOptions = [released = release.get_future().share()](engine::DemoSwarm::Options& options) {
        options.makeSession = [released](const torrent::SessionConfiguration& configuration) {
            // This wait blocks the thread that makes the session. It has to be a thread other than
            // the main one, since the main thread must go on to reach set_value() below.
            released.wait();
            return torrent::TorrentSession::start(configuration);
        };
    };
    // build() can't be used here: it waits for start() to finish, which can't happen while the
    // gate is closed.
    services = AppServices::create(true, true, core::AppDatabase::inMemory(),
                                   std::make_shared<core::InMemorySecretStore>(), std::move(seams));
    services->presenter = &presenter;
    services->announce = [this](const QString& title, const std::optional<QString>& detail, const QString&) {
        notices.push_back(QString(title + QStringLiteral(" ") + detail.value_or(QString())).toStdString());
    };
    test::DemoClipCache clips("standard", AppServices::demoFolder() / "swarm" / "clips");
    // Starting is spawned and not awaited, and its task is kept for the join at the end. With the
    // start held back, fillLibrary() is awaited separately so that the series is there to be
    // played.
    const base::Task<void> starting = base::spawnTask(ui::mainExecutor(), services->start());
    runOnMain(services->fillLibrary(), 60s);
    const auto titles = runOnMain(services->library()->titles(core::LibraryFilter{.kind = core::TitleKind::series}));
    ASSERT_EQ(titles.size(), 1u);
    const base::Task<void> playing =
        base::spawnTask(ui::mainExecutor(), services->play(PlayTarget::episode(titles[0].id, 1, 1)));
    // The gate opens only after the play has been spawned; opening it earlier would let the
    // indexer come up first and leave the waiting path untested.
    release.set_value();
    // The play is already under way, so the test waits for its request to appear and then follows
    // it, rather than starting another through followToReady().
    ASSERT_TRUE(until([&] { return !presenter.requests.empty(); }, 240s)) << ::testing::PrintToString(notices);
    ASSERT_NO_FATAL_FAILURE(followLastRequest());
    clips.keep();
    ASSERT_TRUE(services->demoSwarm());
    // Both tasks are joined before the shutdown, so neither the play nor the start is still
    // running when the container goes down.
    runOnMain(playing.join());
    runOnMain(starting.join(), 60s);
    shutDownWithinTheBound();
}

TEST_F(AppPlayEndToEnd, PlaysTheFirstEpisodeImportsItAndPlaysItAgainFromTheLibrary) {
    ASSERT_NO_FATAL_FAILURE(build(false));
    ASSERT_NO_FATAL_FAILURE(playToReady());
    // This is the only play so far, hence index 0. The torrent's hex is copied out because it is
    // needed again after closing, when the list of active playbacks is empty.
    const auto playback = services->activePlaybacks.at(0);
    ASSERT_TRUE(playback->stream.has_value());
    const auto stream = *playback->stream;
    const std::string hex = stream.control.torrent().hex();

    // The stream serves the clip's bytes.
    const std::string clip = base::readFile(services->demoSwarm()->episodeFiles()[0]);
    const auto size = static_cast<std::int64_t>(clip.size());
    // The bytes are compared inside EXPECT_TRUE so that a mismatch doesn't print 64 KiB of binary
    // data.
    EXPECT_TRUE(curlRange(url, 0, 65535) == clip.substr(0, 65536));
    // The last 64 KiB: for a clip of 1,000,000 bytes this asks for 934464 to 999999, again 65536
    // bytes. The clip must be at least that long, or the first offset would be negative.
    EXPECT_TRUE(curlRange(url, size - 65536, size - 1) == clip.substr(static_cast<std::size_t>(size - 65536)));

    // libmpv plays it to its end; its positions reach the playback as the player would relay them.
    asio::thread_pool engineThreads(1);
    player::MPVPlaybackEngine::Configuration configuration;
    // Null outputs let mpv decode and keep time with neither a display nor a sound device, so the
    // run needs no desktop.
    configuration.headless = true;
    configuration.nullAudio = true;
    configuration.extraOptions = {{"vo", "null"}, {"ao", "null"}};
    const auto engine = player::MPVPlaybackEngine::create(engineThreads.get_executor(), configuration);
    auto ended = std::make_shared<bool>(false);
    auto positions = std::make_shared<int>(0);
    // The engine, the request and both counters are parameters for the same lifetime reason as in
    // followLastRequest(). The counters are shared so that the test can read them while the
    // coroutine writes.
    base::spawnTask(ui::mainExecutor(),
                    [](std::shared_ptr<player::MPVPlaybackEngine> engine, PlayerRequest request,
                       std::shared_ptr<bool> ended, std::shared_ptr<int> positions) -> asio::awaitable<void> {
                        // Empty until the engine reports a length; positions relayed before then
                        // carry no duration.
                        std::optional<double> duration;
                        double last = -1;
                        while (auto event = co_await engine->events().next()) {
                            if (const auto* d = std::get_if<player::PlaybackEvent::Duration>(&event->value)) {
                                duration = d->seconds;
                            } else if (const auto* p = std::get_if<player::PlaybackEvent::Position>(&event->value)) {
                                // Relays at most about one position per second of the clip.
                                // Starting from -1 lets position 0 through, since 0 - (-1) is 1;
                                // 0.4 is then dropped and 1.0 passes.
                                if (p->seconds - last >= 1) {
                                    last = p->seconds;
                                    ++*positions;
                                    request.onPositionChange(p->seconds, duration);
                                }
                            } else if (const auto* s = std::get_if<player::PlaybackEvent::State>(&event->value)) {
                                if (s->value.kind() == player::PlaybackState::Kind::ended) {
                                    // The request hears of the end before the flag is set, so once
                                    // the test sees the flag, onFinished has already been called.
                                    request.onFinished();
                                    *ended = true;
                                    co_return;
                                }
                            }
                        }
                    }(engine, request, ended, positions));
    engine->load(*base::Url::parse(url), std::nullopt);
    // At four times the speed a clip of 40 seconds ends after about 10. Positions count clip time,
    // so the relay above still passes about one per clip second.
    engine->setSpeed(4);
    ASSERT_TRUE(until([&] { return *ended; }, 180s)) << engine->snapshot().state.message();
    // The engine is shut down while its thread pool, declared before it, still exists.
    engine->shutdown();
    EXPECT_GT(*positions, 3);

    // The rows of the stream.
    ASSERT_TRUE(until([&] {
        // The watched mark may be stored some time after onFinished returns, so the row is polled;
        // a missing row counts as not yet.
        const auto state = runOnMain(services->watchStates()->state(firstEpisode().id));
        return state && state->watched;
    }));
    const auto torrent = runOnMain(services->torrents()->torrent(base::InfoHash::from(hex)));
    ASSERT_TRUE(torrent.has_value());
    EXPECT_TRUE(torrent->isStreaming);
    EXPECT_EQ(torrent->titleId, series.id);
    const auto grabs = runOnMain(services->grabs()->grabs(series.id, 20));
    EXPECT_TRUE(std::any_of(grabs.begin(), grabs.end(), [&](const core::Grab& grab) {
        // The grab is matched by the id the playing release carries, which ties the row to this
        // stream and not merely to the series.
        return grab.id == stream.release.grabID && grab.origin == core::Grab::Origin::stream;
    }));
    const auto history = runOnMain(services->history()->events(core::HistoryEntityType::torrent, hex, 20));
    EXPECT_TRUE(std::any_of(history.begin(), history.end(), [](const core::HistoryEvent& event) {
        return event.type == core::HistoryEventType::streamStarted;
    }));
    const auto entries = runOnMain(services->monitor()->activeEntries());
    const auto progress = runOnMain(services->monitor()->progressUpdates());
    // The torrent may finish at any moment during these reads. The database is asked last, and
    // only if neither snapshot has the torrent, so one that finished after they were taken still
    // passes. Its row was asserted to exist above.
    EXPECT_TRUE(
        std::any_of(entries.begin(), entries.end(),
                    [&](const DownloadMonitor::Entry& entry) {
                        return entry.id.hex() == hex && entry.label == "Pellora Test Pattern · S1 · E1 · Colour Bars";
                    }) ||
        std::any_of(progress.begin(), progress.end(),
                    [&](const ui::ProgressUpdate& update) { return update.id.toStdString() == hex; }) ||
        runOnMain(services->torrents()->torrent(base::InfoHash::from(hex)))->state == core::TorrentState::finished)
        << "the monitor tracks the stream until its torrent finishes";

    // The importer brings the episode into the demo library.
    std::optional<std::filesystem::path> imported;
    ASSERT_TRUE(until(
        [&] {
            // Each poll overwrites the result, so when the wait succeeds the path stays in
            // imported for the checks below.
            imported = runOnMain(services->localMediaResolver()->file(series.id, firstEpisode().id));
            return imported.has_value();
        },
        180s))
        << "no import";
    // Both paths are made canonical before the prefix is compared, so a symbolic link in the
    // temporary folder's path can't make them differ.
    const auto root = std::filesystem::weakly_canonical(AppServices::libraryRootURL(true));
    EXPECT_TRUE(std::filesystem::weakly_canonical(*imported).string().starts_with(root.string())) << *imported;

    // Closing revokes the address and keeps the torrent.
    request.onClose(engine::DemoSwarm::Options{}.episodeSeconds);
    // Checked without waiting, so onClose has to remove the playback before it returns. The
    // address may take longer to go and is polled: 404 shows a server that answers but no longer
    // serves it, while a stopped server would give 000.
    EXPECT_TRUE(services->activePlaybacks.empty());
    ASSERT_TRUE(until([&] { return httpStatus(url) == "404"; }, 60s)) << httpStatus(url);
    const auto session = runOnMain(services->torrentSession());
    // Reading the status by id without an exception is the evidence that the session still holds
    // the torrent.
    EXPECT_NO_THROW(runOnMain(session->status(torrent::TorrentID::from(hex))));

    // Playing again takes the imported file.
    runOnMain(services->play(PlayTarget::episode(series.id, 1, 1)));
    // Two requests over the whole test: the stream and this one. An immediate address and no
    // status feed mark it as a play from the file, with no buffering to follow.
    ASSERT_EQ(presenter.requests.size(), 2u);
    ASSERT_NE(presenter.last().source.immediate(), nullptr);
    EXPECT_EQ(presenter.last().source.immediate()->toString(), player::fileURL(*imported).toString());
    EXPECT_EQ(presenter.last().statusUpdates, nullptr);

    shutDownWithinTheBound();
    // Covers the whole run from start() on: one announcement at any step fails the test.
    EXPECT_TRUE(notices.empty()) << ::testing::PrintToString(notices);
}

TEST_F(AppPlayEndToEnd, FallsBackPastTheDeadReleaseAndBlocklistsIt) {
    ASSERT_NO_FATAL_FAILURE(build(true));
    ASSERT_NO_FATAL_FAILURE(playToReady());
    // The sentence appears before ready, so the whole list of statuses is searched.
    EXPECT_THAT(statusLines(), ::testing::Contains("That one isn't working. Trying the next best release…"));
    const auto playback = services->activePlaybacks.at(0);
    ASSERT_TRUE(playback->stream.has_value());
    EXPECT_TRUE(playback->stream->release.title.ends_with("-DEMO")) << playback->stream->release.title;
    const auto blocked = runOnMain(services->blocklist()->entries(series.id));
    // Exactly one row shows that the dead release was blocklisted and the one that took over was
    // not.
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0].releaseTitle, engine::DemoSwarm::deadTitle());
    request.onClose(0);
    shutDownWithinTheBound();
}

// The demo's catalogue gives its film a runtime of a minute, and the titles added beside the demo
// ones their episodes' too, while the short clips the window test runs last seconds: after an
// addition from the calendar the film still plays from Search's path (its library title) and an
// episode from its own, each judged by the demo titles' own size rule.
TEST_F(AppPlayEndToEnd, TheDemoTitlesPlayFromSearchAndTheirPagesAfterAnAddition) {
    ASSERT_NO_FATAL_FAILURE(build(false, true));
    const auto movies = runOnMain(services->library()->titles(core::LibraryFilter{.kind = core::TitleKind::movie}));
    ASSERT_EQ(movies.size(), 1u);
    const auto events = runOnMain(services->calendarEvents(base::currentDate(), 30));
    // The event leads to the addition in steps: its title id opens the details page, and the
    // page's item is what gets added. Stored episodes then prove that the addition is complete.
    const auto fixture = std::find_if(events.begin(), events.end(),
                                      [](const CalendarEvent& event) { return event.title == "Fixture Series"; });
    ASSERT_NE(fixture, events.end());
    const auto page = runOnMain(services->browseDetails(fixture->titleID));
    ASSERT_TRUE(page);
    const core::Title added = runOnMain(services->addPosterItemToLibrary(page->item));
    ASSERT_FALSE(runOnMain(services->library()->episodes(added.id)).empty());

    ASSERT_NO_FATAL_FAILURE(followToReady(services->play(PlayTarget::title(movies[0].id))));
    // followToReady() overwrites request, so the film has to be closed before the episode starts;
    // afterwards its onClose could no longer be reached.
    request.onClose(0);
    ASSERT_NO_FATAL_FAILURE(followToReady(services->play(PlayTarget::episode(series.id, 1, 2))));
    request.onClose(0);
    shutDownWithinTheBound();
}

// "Download" on the demo film finds and grabs the release that "Play" streams.
TEST_F(AppPlayEndToEnd, DownloadOnTheDemoFilmGrabsItsRelease) {
    ASSERT_NO_FATAL_FAILURE(build(false));
    const auto movies = runOnMain(services->library()->titles(core::LibraryFilter{.kind = core::TitleKind::movie}));
    ASSERT_EQ(movies.size(), 1u);
    const engine::AutomationRunResult result = runOnMain(services->searchNow(movies[0].id), 120s);
    EXPECT_GE(result.searched, 1) << ::testing::PrintToString(notices);
    // Checked apart from the grab count, so a failing indexer can be told from a search that found
    // nothing acceptable.
    EXPECT_EQ(result.indexerFailures, 0);
    EXPECT_EQ(result.grabbed, 1) << "searched " << result.searched << ", accepted " << result.accepted;
    shutDownWithinTheBound();
}

// The library screens' data source over the same demo database: the demo titles before a play,
// then the stream the play starts, as posters, shelves, the series page and the activity see it.
TEST_F(AppPlayEndToEnd, TheRealLibraryReadsTheDemoDatabase) {
    ASSERT_NO_FATAL_FAILURE(build(false));
    // The library's closure holds the container weakly, so it doesn't keep it alive; once the
    // container is gone the closure yields a null client.
    const std::weak_ptr<AppServices> weak = services;
    RealLibrary library(
        services->database(), services->monitor(),
        [weak]() -> asio::awaitable<std::shared_ptr<core::TMDBClient>> {
            if (auto strong = weak.lock()) co_return strong->tmdbClient();
            co_return nullptr;
        },
        std::make_shared<ui::VirtualScheduler>());
    // The screens use the id in upper case. The film's page is later asked for in lower case, so
    // lookups must accept either.
    const QString seriesID = QString::fromStdString(series.id.upperText());
    // Needs a list that isn't empty: if the kind is missing it records a failure and returns the
    // first item, so that the checks after it can still run.
    const auto posterOf = [](const std::vector<ui::PosterItem>& items, ui::MediaKind kind) {
        const auto found =
            std::find_if(items.begin(), items.end(), [&](const ui::PosterItem& i) { return i.kind == kind; });
        EXPECT_NE(found, items.end());
        return found == items.end() ? items.front() : *found;
    };

    auto items = runOnMain(library.library());
    ASSERT_EQ(items.size(), 2u);
    const ui::PosterItem seriesItem = posterOf(items, ui::MediaKind::series);
    const ui::PosterItem movieItem = posterOf(items, ui::MediaKind::movie);
    EXPECT_EQ(seriesItem.id, seriesID);
    EXPECT_EQ(seriesItem.title, QStringLiteral("Pellora Test Pattern"));
    EXPECT_EQ(seriesItem.subtitle, QStringLiteral("2026 \u00B7 1 Season"));
    EXPECT_EQ(seriesItem.availability, ui::Availability::missing);
    EXPECT_EQ(movieItem.title, QStringLiteral("Pellora Demo Reel"));
    EXPECT_EQ(movieItem.subtitle, QStringLiteral("2026"));
    // The second shelf is the one that changes: empty here, it holds just the series once the
    // stream runs. The third lists both titles.
    auto shelves = runOnMain(library.homeShelves());
    ASSERT_EQ(shelves.size(), 3u);
    EXPECT_TRUE(shelves[1].items.empty());
    EXPECT_EQ(shelves[2].items.size(), 2u);
    EXPECT_TRUE(runOnMain(library.activity()).empty());

    // The movie's page takes the fixture details; the series has no metadata id and lists its
    // episodes as stored.
    const auto moviePage = runOnMain(library.detail(movieItem.id.toLower()));
    ASSERT_TRUE(moviePage);
    EXPECT_EQ(moviePage->tagline, QStringLiteral("Made on your computer, for your computer."));
    EXPECT_EQ(moviePage->score, 7.5);
    EXPECT_FALSE(moviePage->cast.empty());
    auto seriesPage = runOnMain(library.detail(seriesID));
    ASSERT_TRUE(seriesPage);
    ASSERT_EQ(seriesPage->seasons.size(), 1u);
    ASSERT_EQ(seriesPage->seasons[0].episodes.size(), 3u);
    EXPECT_EQ(seriesPage->seasons[0].episodes[0].id, seriesID + QStringLiteral("-s1e1"));
    EXPECT_EQ(seriesPage->seasons[0].episodes[0].title, QStringLiteral("Colour Bars"));
    EXPECT_EQ(seriesPage->seasons[0].episodes[0].availability, ui::Availability::missing);

    // Once S1E1 streams, the series is downloading everywhere until the monitor samples it.
    ASSERT_NO_FATAL_FAILURE(playToReady());
    const std::string hex = services->activePlaybacks.at(0)->stream->control.torrent().hex();
    items = runOnMain(library.library());
    EXPECT_EQ(posterOf(items, ui::MediaKind::series).availability, ui::Availability::downloading);
    shelves = runOnMain(library.homeShelves());
    ASSERT_EQ(shelves[1].items.size(), 1u);
    EXPECT_EQ(shelves[1].items[0].id, seriesID);
    seriesPage = runOnMain(library.detail(seriesID));
    // Only the streamed episode changes; its neighbour stays missing although the series as a
    // whole reads as downloading.
    EXPECT_EQ(seriesPage->seasons[0].episodes[0].availability, ui::Availability::downloading);
    EXPECT_EQ(seriesPage->seasons[0].episodes[1].availability, ui::Availability::missing);
    const auto activity = runOnMain(library.activity());
    ASSERT_FALSE(activity.empty());
    EXPECT_EQ(activity[0].id.toStdString(), hex);
    EXPECT_EQ(activity[0].titleID, seriesID);
    EXPECT_EQ(activity[0].phase, ui::ActivityPhase::downloading);
    EXPECT_EQ(activity[0].title.toStdString(), "Pellora Test Pattern · S1 · E1 · Colour Bars");
    // Ready was reached before this read, so part of the torrent has already arrived and the
    // fraction must be above zero.
    EXPECT_GT(activity[0].fraction, 0.0);

    request.onClose(0);
    shutDownWithinTheBound();
}

}  // namespace
}  // namespace pellora::app
