/*
 * Runs ReleaseAutomation against in-memory fakes and checks what a run leaves behind: the returned
 * counts and the rows written to grabs, history, blocklist, health and indexer outcomes. A test
 * fills in the fakes of a Rig, builds the service with make(), drives its coroutines on the rig's
 * io_context and then reads the fakes. A release passes through three points the tests can steer:
 * the search answer, the source resolver and the grabber's add. The schedule tests also move a
 * manual clock, and drain the context after each step so that woken coroutines get to run before
 * anything is checked.
 */
#include "engine/automation/ReleaseAutomation.hpp"

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "base/async/ManualClock.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "core/records/HealthIssueRepository.hpp"
#include "core/records/IndexerRepository.hpp"
#include "engine/downloads/DownloadManagerError.hpp"
#include "engine/downloads/ReleaseGrabber.hpp"
#include "engine/play/PlayPipelineFakes.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;
using pellora::test::runToEnd;

// The parse result is dereferenced unchecked during static initialisation, so the text must stay a
// valid UUID.
const base::Uuid kIndexer = *base::Uuid::parse("A0000000-0000-4000-8000-000000000001");

// Stands in for the download manager. Depending on its fields, an add answers at once, throws, or
// stays pending until the test lets it go.
class FakeGrabber final : public ReleaseGrabber {
public:
    // Filled before the gate and before the answer, so an add that is still waiting or that throws
    // is counted too.
    std::vector<DownloadRequest> requests;
    // Answers each add in turn; an empty function answers with a downloading row.
    std::vector<std::function<core::Torrent(const DownloadRequest&)>> answers;
    // When set, each add waits until the timer is cancelled (or its wait is).
    asio::steady_timer* gate = nullptr;

    // An answer that throws leaves through the caller's co_await, which is how the tests produce a
    // failed add.
    asio::awaitable<core::Torrent> add(DownloadRequest request) override {
        requests.push_back(request);
        if (gate) {
            // Cancelling the timer ends the wait with an error. Redirecting it into a variable
            // keeps it from being thrown, so a released add goes on to answer normally.
            std::error_code ignored;
            co_await gate->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        }
        // The request's position picks its answer: the first add reads answers[0]. The size is
        // read after the wait, so at most one add may be held at the gate at a time.
        const std::size_t index = requests.size() - 1;
        if (index < answers.size() && answers[index]) co_return answers[index](request);
        core::Torrent torrent;
        // A release without a hash gets a default InfoHash, since the row has to carry some value.
        torrent.infoHash = request.release.infoHash.value_or(base::InfoHash{});
        torrent.state = core::TorrentState::downloading;
        torrent.grabId = request.grabId;
        co_return torrent;
    }
};

// Keeps reports and resolutions in call order, and checks the fixed arguments of each report
// itself, so a test only compares entity and message.
class MemoryHealth final : public core::HealthIssueRepository {
public:
    std::vector<std::pair<std::string, std::string>> reports;  // entity, message
    std::vector<std::string> resolved;
    asio::awaitable<core::HealthIssue> report(std::string code, core::HealthIssue::Severity severity,
                                              std::string message, std::optional<std::string> fixAction,
                                              std::optional<std::string> entityId) override {
        // EXPECT rather than ASSERT, because a failing ASSERT uses a plain return, which a
        // coroutine does not allow.
        EXPECT_EQ(code, "indexerFailure");
        EXPECT_EQ(severity, core::HealthIssue::Severity::warning);
        EXPECT_EQ(fixAction, "testIndexer");
        // A missing entity is stored as an empty string, here and in resolve().
        reports.emplace_back(entityId.value_or(""), message);
        co_return core::HealthIssue{};
    }
    asio::awaitable<void> resolve(std::string, std::optional<std::string> entityId) override {
        resolved.push_back(entityId.value_or(""));
        co_return;
    }
    asio::awaitable<std::vector<core::HealthIssue>> active() override { co_return std::vector<core::HealthIssue>{}; }
};

// Only search outcomes are kept. The other calls answer with nothing, so the indexers a test needs
// must come from the search fake's outcomes.
class MemoryIndexers final : public core::IndexerRepository {
public:
    std::vector<std::pair<base::Uuid, bool>> outcomes;
    asio::awaitable<std::vector<core::Indexer>> all() override { co_return std::vector<core::Indexer>{}; }
    asio::awaitable<std::optional<core::Indexer>> indexer(base::Uuid) override { co_return std::nullopt; }
    asio::awaitable<void> upsert(core::Indexer) override { co_return; }
    asio::awaitable<void> setEnabled(base::Uuid, bool) override { co_return; }
    // The threshold and the disabling time are checked for successes as well as failures.
    asio::awaitable<void> recordSearchOutcome(base::Uuid id, bool succeeded, std::int64_t threshold, double disableFor,
                                              base::Date) override {
        EXPECT_EQ(threshold, 5);
        EXPECT_EQ(disableFor, 21600);
        outcomes.emplace_back(id, succeeded);
        co_return;
    }
    asio::awaitable<void> remove(base::Uuid) override { co_return; }
};

// Builds a release whose group serves three purposes: it ends the title, where outcomes() reads
// its last character; it is the guid, which keys Rig::resolveFailures; and it tells releases apart
// in failures. Use a different single letter for each release in a test. The default of 20 seeders
// is above the minimum of 5 that movieTarget() sets, while the 1 used for release C is below it.
core::IndexerRelease release(const std::string& group, std::optional<std::string> hash, std::int64_t seeders = 20) {
    core::IndexerRelease r;
    r.indexerID = kIndexer;
    r.indexerName = "Fixture";
    r.title = "Quiet.Orbit.2019.1080p.WEB-DL.x264-" + group;
    r.guid = group;
    // Without a hash the field stays unset, which is the case the blocklist test needs.
    if (hash) r.infoHash = base::InfoHash::from(std::move(*hash));
    r.size = 1'500'000'000;
    r.seeders = seeders;
    // The magnet is the same whatever hash was passed, so assertions must tell releases apart by
    // title or infoHash, not by link.
    r.magnetURL = base::Url::parse("magnet:?xt=urn:btih:" + std::string(40, 'a'));
    return r;
}

// Each call draws a new random title id, so two calls give two different targets for the same
// film. The tests that pass a pair of targets depend on this.
AutomationTarget movieTarget() {
    core::Title title;
    title.id = base::Uuid::random();
    title.kind = core::TitleKind::movie;
    title.title = "Quiet Orbit";
    title.year = 2019;
    return AutomationTarget{.wanted = core::WantedTarget{.title = title,
                                                         .episode = std::nullopt,
                                                         .item = core::WantedItem::movie("Quiet Orbit", 2019),
                                                         .currentFile = std::nullopt},
                            .profile = core::QualityProfilePresets::balanced(),
                            .savePath = "/downloads",
                            .minimumSeeders = 5};
}

// The fakes are shared pointers, so the test reads the same objects that the service writes to.
// The callbacks given to the service capture this, so a Rig must stay where it is and outlive
// every service it made; the tests declare it first for that reason.
struct Rig {
    asio::io_context context;
    std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>();
    std::shared_ptr<test::FakeSearch> search = std::make_shared<test::FakeSearch>();
    std::shared_ptr<FakeGrabber> grabber = std::make_shared<FakeGrabber>();
    std::shared_ptr<test::MemoryGrabs> grabs = std::make_shared<test::MemoryGrabs>();
    std::shared_ptr<test::MemoryBlocklist> blocklist = std::make_shared<test::MemoryBlocklist>();
    std::shared_ptr<test::MemoryHistory> history = std::make_shared<test::MemoryHistory>();
    std::shared_ptr<MemoryHealth> health = std::make_shared<MemoryHealth>();
    std::shared_ptr<MemoryIndexers> indexers = std::make_shared<MemoryIndexers>();
    // Read afresh on each call of the targets callback, so a test can change it between two syncs.
    std::vector<AutomationTarget> syncTargets;
    // Rises by one each time the service asks for targets; the schedule test counts firings with
    // it.
    int targetCalls = 0;
    int refreshes = 0;
    // Each release's resolution: throws for the guids listed.
    std::map<std::string, std::exception_ptr> resolveFailures;

    // May be called more than once on one rig; the services then share the same fakes and
    // counters.
    std::shared_ptr<ReleaseAutomation> make(double interval = 900) {
        ReleaseAutomationConfiguration config{
            .search = search,
            .targets = [this]() -> asio::awaitable<std::vector<AutomationTarget>> {
                ++targetCalls;
                co_return syncTargets;
            },
            .grabber = grabber,
            .grabs = grabs,
            .blocklist = blocklist,
            .history = history,
            .health = health,
            .indexers = indexers,
            .refreshIndexers = [this]() -> asio::awaitable<void> {
                ++refreshes;
                co_return;
            },
            .interval = interval,
            .sourceResolver = [this](core::IndexerRelease r) -> asio::awaitable<DownloadSource> {
                // Rethrowing inside the coroutine makes the failure appear where the service
                // awaits the resolver, as a dead link would.
                if (auto it = resolveFailures.find(r.guid); it != resolveFailures.end()) {
                    std::rethrow_exception(it->second);
                }
                co_return DownloadSource::magnet(r.magnetURL->toString());
            },
            .clock = clock,
            .jitter = [] { return 0.5; }};
        return ReleaseAutomation::create(context.get_executor(), std::move(config));
    }
};

// Gives a void coroutine a result, so that start() and stop() can be passed to runToEnd. An
// exception from the body still comes through.
asio::awaitable<bool> finished(asio::awaitable<void> body) {
    co_await std::move(body);
    co_return true;
}

// Shortens each grab row to its outcome and the last letter of its title, in write order: a failed
// row titled "...x264-A" becomes "failed:A". Titles must not be empty, or the substr position
// wraps round and throws.
std::vector<std::string> outcomes(const test::MemoryGrabs& grabs) {
    std::vector<std::string> result;
    for (const auto& g : grabs.rows) {
        result.push_back(std::string(base::rawValue(g.outcome)) + ":" +
                         g.releaseTitle.substr(g.releaseTitle.size() - 1));
    }
    return result;
}

// The tolerance is a third of the interval after the floor is applied: 30 is raised to 60, which
// gives 20, and 900 gives 300.
TEST(ReleaseAutomation, IntervalAndToleranceHaveFloors) {
    Rig rig;
    EXPECT_EQ(rig.make(30)->interval(), 60);
    EXPECT_EQ(rig.make(30)->tolerance(), 20);
    // NaN compares false with everything, so a floor written as a simple comparison can let it
    // through; it has to end at 60 like any value that is too small.
    EXPECT_EQ(rig.make(std::nan(""))->interval(), 60);
    EXPECT_EQ(rig.make(900)->tolerance(), 300);
    EXPECT_EQ(rig.make(600)->tolerance(), 200);
}

TEST(ReleaseAutomation, SearchQueriesFollowTheTitleKind) {
    AutomationTarget movie = movieTarget();
    const auto q = movie.searchQuery();
    EXPECT_EQ(q.kind, core::TorznabQuery::Kind::movie);
    EXPECT_EQ(q.text, "Quiet Orbit");
    EXPECT_EQ(q.year, 2019);
    // Each of these must be unset, since a single set field makes the whole expression true.
    EXPECT_FALSE(q.imdbID || q.tmdbID || q.season || q.categories || q.limit);

    AutomationTarget episode = movieTarget();
    episode.wanted.title.kind = core::TitleKind::series;
    episode.wanted.title.tvdbId = 77;
    episode.wanted.title.imdbId = "tt1";
    core::Episode e;
    e.seasonNumber = 2;
    e.episodeNumber = 5;
    episode.wanted.episode = e;
    const auto tv = episode.searchQuery();
    EXPECT_EQ(tv.kind, core::TorznabQuery::Kind::tv);
    EXPECT_EQ(tv.season, 2);
    EXPECT_EQ(tv.episode, 5);
    EXPECT_EQ(tv.tvdbID, 77);
    EXPECT_EQ(tv.imdbID, "tt1");
    // The target's title still has the year 2019 from movieTarget(), so this shows that a series
    // query leaves it out.
    EXPECT_FALSE(tv.year);

    AutomationTarget noGoal = movieTarget();
    AutomationTarget zeroGoal = noGoal;
    zeroGoal.seedTimeGoalMinutes = 0;
    // An unset goal and a goal of zero are different settings, so equality must not merge them.
    EXPECT_NE(noGoal, zeroGoal);
    AutomationTarget negativeZero = noGoal;
    negativeZero.seedRatioGoal = -0.0;
    AutomationTarget positiveZero = noGoal;
    positiveZero.seedRatioGoal = 0.0;
    // -0.0 and 0.0 compare equal although their bits differ. Equal targets must hash alike, or
    // unordered containers would keep both.
    EXPECT_EQ(std::hash<AutomationTarget>{}(negativeZero), std::hash<AutomationTarget>{}(positiveZero));
}

// A and B pass with 20 seeders and C fails with 1, so three releases are searched, two accepted
// and one grabbed.
TEST(ReleaseAutomation, GrabsTheBestAndRecordsEveryDecisionGrabbedLast) {
    Rig rig;
    auto automation = rig.make();
    const auto target = movieTarget();
    const std::vector releases{release("A", std::string(40, 'a')), release("B", std::string(40, 'b')),
                               release("C", std::string(40, 'c'), 1)};
    rig.search->answer = [&](const core::TorznabQuery&) { return core::CoordinatedSearchResult{.releases = releases}; };
    const auto result = runToEnd(rig.context, automation->searchNow(target, base::currentDate()));

    EXPECT_EQ(result, (AutomationRunResult{.searched = 3, .accepted = 2, .grabbed = 1, .delayed = 0}));
    ASSERT_EQ(rig.grabber->requests.size(), 1u);
    ASSERT_EQ(rig.grabs->rows.size(), 3u);
    const auto& grabbed = rig.grabs->rows.back();
    EXPECT_EQ(grabbed.outcome, core::Grab::Outcome::grabbed);
    // The id sent with the add is also the id of the grab row, which ties the download to the
    // recorded decision.
    EXPECT_EQ(grabbed.id, rig.grabber->requests[0].grabId);
    EXPECT_EQ(grabbed.releaseTitle, rig.grabber->requests[0].release.title);
    EXPECT_TRUE(grabbed.reason["profile"] && grabbed.reason["explanation"] && !grabbed.reason["rejections"]);
    for (const auto& row : rig.grabs->rows) EXPECT_EQ(row.origin, core::Grab::Origin::search);
    // The accepted release that was not tried is recorded as rejected with no rejections.
    int emptyRejections = 0;
    for (const auto& row : rig.grabs->rows) {
        if (row.outcome != core::Grab::Outcome::rejected) continue;
        const auto* list = row.reason["rejections"];
        // ASSERT ends the test here, before a missing list would be dereferenced below.
        ASSERT_TRUE(list && list->asArray());
        if (list->asArray()->empty()) ++emptyRejections;
    }
    // Two rows are rejected: C, whose list gives a reason, and whichever of A and B was not tried,
    // whose list is empty.
    EXPECT_EQ(emptyRejections, 1);
    ASSERT_EQ(rig.history->rows.size(), 3u);
    EXPECT_EQ(rig.history->rows.back().type, core::HistoryEventType::grabbed);
    EXPECT_EQ(rig.history->rows.back().entityId, grabbed.id.upperText());
}

// Each case makes release A fail in its own way and checks whether B is tried next, how A is
// recorded and whether it is blocklisted. Only the failed fetch blocklists A. Lack of space
// rejects A and counts it as delayed, and a torrent that is already managed ends the attempt, so B
// is rejected without being grabbed.
TEST(ReleaseAutomation, GrabFailuresAreRecordedAndTheNextReleaseIsTried) {
    struct Case {
        const char* name;
        std::exception_ptr resolveError;                                 // for release A
        std::function<core::Torrent(const DownloadRequest&)> addAnswer;  // for the first add
        AutomationRunResult expected;
        std::vector<std::string> rowOutcomes;  // in write order
        std::size_t blocklisted;
    };
    // This add succeeds as a call but returns a row in the error state, so the service has to look
    // at the state and not only for exceptions.
    const auto stillInError = [](const DownloadRequest& r) {
        core::Torrent t;
        t.infoHash = *r.release.infoHash;
        t.state = core::TorrentState::error;
        return t;
    };
    // The return type is spelled out because a body that only throws would be deduced as void and
    // would not fit the answer's signature.
    const auto throws = [](DownloadManagerError e) {
        return [e](const DownloadRequest&) -> core::Torrent { throw e; };
    };
    const std::vector<Case> cases{
        {"fetch fails",
         std::make_exception_ptr(std::runtime_error("link dead")),
         nullptr,
         {.searched = 2, .accepted = 2, .grabbed = 1},
         {"failed:A", "grabbed:B"},
         1},
        {"no space",
         nullptr,
         throws(DownloadManagerError::insufficientSpace(5000000000, 1200000000)),
         {.searched = 2, .accepted = 2, .grabbed = 1, .delayed = 1},
         {"rejected:A", "grabbed:B"},
         0},
        {"already managed",
         nullptr,
         throws(DownloadManagerError::alreadyManaged(base::InfoHash::from(std::string(40, 'a')))),
         {.searched = 2, .accepted = 2, .grabbed = 0},
         {"rejected:A", "rejected:B"},
         0},
        {"still in error",
         nullptr,
         stillInError,
         {.searched = 2, .accepted = 2, .grabbed = 1},
         {"failed:A", "grabbed:B"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps rows and answers from carrying over to the next.
        Rig rig;
        if (c.resolveError) rig.resolveFailures["A"] = c.resolveError;
        // Only the first add gets the case's answer. A null one counts as empty, so that add, like
        // any later one, gets the default downloading row.
        rig.grabber->answers = {c.addAnswer};
        auto automation = rig.make();
        const std::vector releases{release("A", std::string(40, 'a')), release("B", std::string(40, 'b'))};
        const auto result = runToEnd(
            rig.context,
            automation->run(releases, {movieTarget()}, AutomationSearchOrigin::rss, false, base::currentDate()));
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(outcomes(*rig.grabs), c.rowOutcomes);
        EXPECT_EQ(rig.blocklist->rows.size(), c.blocklisted);
        for (const auto& row : rig.grabs->rows) EXPECT_EQ(row.origin, core::Grab::Origin::rss);
        // The name is a char pointer; wrapping it in a string compares the text instead of the
        // address.
        if (std::string(c.name) == "no space") {
            const auto* list = rig.grabs->rows[0].reason["rejections"];
            ASSERT_TRUE(list && list->asArray() && list->asArray()->size() == 1);
            EXPECT_EQ(*(*list->asArray())[0]["message"]->asString(),
                      "Needs 5000000000 bytes but only 1200000000 is free");
        }
        if (std::string(c.name) == "still in error") {
            EXPECT_EQ(*rig.grabs->rows[0].reason["failure"]->asString(),
                      "Torrent " + std::string(40, 'a') + " remains in an error state after retry");
        }
        if (std::string(c.name) == "fetch fails") {
            // The blocklist entry repeats the failure text of the grab row word for word.
            EXPECT_EQ(rig.blocklist->rows[0].reason, *rig.grabs->rows[0].reason["failure"]->asString());
            EXPECT_EQ(rig.history->rows[0].type, core::HistoryEventType::torrentFailed);
        }
    }
}

// First, a failed release without a hash is still recorded as failed but leaves the blocklist
// empty. Then two targets want the same release in one run: the first grabs it, and the second
// gets a rejected row without another add reaching the grabber.
TEST(ReleaseAutomation, AFailureWithoutHashIsNotBlocklistedAndOneReleaseIsGrabbedOncePerRun) {
    Rig rig;
    rig.resolveFailures["A"] = std::make_exception_ptr(std::runtime_error("gone"));
    auto automation = rig.make();
    (void)runToEnd(rig.context, automation->run({release("A", std::nullopt)}, {movieTarget()},
                                                AutomationSearchOrigin::rss, false, base::currentDate()));
    EXPECT_TRUE(rig.blocklist->rows.empty());
    EXPECT_EQ(outcomes(*rig.grabs), (std::vector<std::string>{"failed:A"}));

    Rig twice;
    auto second = twice.make();
    const auto result =
        runToEnd(twice.context, second->run({release("A", std::string(40, 'A'))}, {movieTarget(), movieTarget()},
                                            AutomationSearchOrigin::rss, false, base::currentDate()));
    EXPECT_EQ(result.grabbed, 1);
    EXPECT_EQ(twice.grabber->requests.size(), 1u);
    EXPECT_EQ(outcomes(*twice.grabs), (std::vector<std::string>{"grabbed:A", "rejected:A"}));
}

// A timeout raises a health issue and records a failure, and a success resolves the issue and
// records a success. A cancelled search does neither, yet it still counts among the failures in
// the result.
TEST(ReleaseAutomation, IndexerOutcomesRaiseAndResolveHealth) {
    Rig rig;
    auto automation = rig.make();
    const base::Uuid failing = base::Uuid::random();
    const base::Uuid answering = base::Uuid::random();
    const base::Uuid unsupported = base::Uuid::random();
    using Status = core::IndexerSearchOutcome::Status;
    std::vector<core::IndexerSearchOutcome> list{
        {.indexerID = failing, .indexerName = "Slow", .status = Status::failure(core::IndexerError::timeout())},
        {.indexerID = answering, .indexerName = "Good", .status = Status::success(3)},
        {.indexerID = unsupported, .indexerName = "Odd", .status = Status::failure(core::IndexerError::cancelled())},
    };
    // The sync needs at least one target, or it returns before it searches.
    rig.syncTargets = {movieTarget()};
    rig.search->answer = [&](const core::TorznabQuery& q) {
        // A sync asks one generic query with no fields set, not a query for the target's title.
        EXPECT_EQ(q, core::TorznabQuery::generic(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
        return core::CoordinatedSearchResult{.outcomes = list};
    };
    const auto result = runToEnd(rig.context, automation->syncRSS(base::currentDate()));
    // The timeout and the cancelled search make two, while the health reports below hold only the
    // timeout.
    EXPECT_EQ(result.indexerFailures, 2);
    ASSERT_EQ(rig.health->reports.size(), 1u);
    EXPECT_EQ(rig.health->reports[0].first, failing.upperText());
    // Searching backwards from position 0 can only match at the start, so this checks the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(rig.health->reports[0].second.rfind("Slow failed: ", 0), 0u);
    EXPECT_EQ(rig.health->resolved, (std::vector<std::string>{answering.upperText()}));
    EXPECT_EQ(rig.indexers->outcomes, (std::vector<std::pair<base::Uuid, bool>>{{failing, false}, {answering, true}}));
}

// The counters show how far each call got. A sync without targets stops before refreshing the
// indexers; with targets but enabled at 0 it refreshes once and sends no query.
TEST(ReleaseAutomation, EarlyReturnsGiveZeros) {
    Rig rig;
    auto automation = rig.make();
    EXPECT_EQ(runToEnd(rig.context, automation->syncRSS(base::currentDate())), AutomationRunResult{});
    EXPECT_EQ(rig.refreshes, 0);
    rig.syncTargets = {movieTarget()};
    rig.search->enabled = 0;
    EXPECT_EQ(runToEnd(rig.context, automation->syncRSS(base::currentDate())), AutomationRunResult{});
    EXPECT_EQ(rig.refreshes, 1);
    EXPECT_TRUE(rig.search->queries.empty());
    // The type is written out because bare braces could also stand for a single default target.
    EXPECT_EQ(runToEnd(rig.context, automation->searchNow(std::vector<AutomationTarget>{}, base::currentDate())),
              AutomationRunResult{});
    EXPECT_EQ(rig.refreshes, 1);
    rig.search->enabled = 2;
    (void)runToEnd(rig.context, automation->searchNow({movieTarget(), movieTarget()}, base::currentDate()));
    // One refresh serves the whole call, while each of the two targets gets its own query.
    EXPECT_EQ(rig.refreshes, 2);
    EXPECT_EQ(rig.search->queries.size(), 2u);
}

// Firings are counted by targetCalls: none up to second 59, one at 60, a second at 120, and none
// once stop() has run.
TEST(ReleaseAutomation, TheScheduleNeverFiresAtStartAndHoldsTheServiceWeakly) {
    Rig rig;
    auto automation = rig.make(60);
    runToEnd(rig.context, finished(automation->start()));
    runToEnd(rig.context, finished(automation->start()));
    pellora::test::drain(rig.context);
    EXPECT_EQ(rig.targetCalls, 0);
    // The second start() must not add a second loop; two sleepers here would mean every interval
    // fires twice.
    EXPECT_EQ(rig.clock->sleeperCount(), 1u);
    rig.clock->advance(59s);
    pellora::test::drain(rig.context);
    EXPECT_EQ(rig.targetCalls, 0);
    rig.clock->advance(1s);  // jitter 0.5 places the firing on the interval
    pellora::test::drain(rig.context);
    EXPECT_EQ(rig.targetCalls, 1);
    rig.clock->advance(60s);
    pellora::test::drain(rig.context);
    EXPECT_EQ(rig.targetCalls, 2);
    runToEnd(rig.context, finished(automation->stop()));
    pellora::test::drain(rig.context);
    // Ten intervals pass after the stop, so a loop that survived it would raise the count.
    rig.clock->advance(600s);
    pellora::test::drain(rig.context);
    EXPECT_EQ(rig.targetCalls, 2);
    EXPECT_FALSE(runToEnd(rig.context, automation->isScheduled()));
}

// Holds an add at the gate while stop() is called. The stop has to wait for that add, and the grab
// it returns must still reach the grab and history rows.
TEST(ReleaseAutomation, StoppingDuringASyncStillRecordsTheGrabTheDownloadManagerReceived) {
    Rig rig;
    // The expiry is never reached, so only cancel() opens the gate. The timer is declared after
    // the rig so that it is destroyed before the io_context it belongs to.
    asio::steady_timer gate(rig.context, asio::steady_timer::time_point::max());
    rig.grabber->gate = &gate;
    rig.syncTargets = {movieTarget()};
    const std::vector releases{release("A", std::string(40, 'a')), release("C", std::string(40, 'c'), 1)};
    rig.search->answer = [&](const core::TorznabQuery&) { return core::CoordinatedSearchResult{.releases = releases}; };
    auto automation = rig.make(60);
    runToEnd(rig.context, finished(automation->start()));
    rig.clock->advance(60s);
    pellora::test::drain(rig.context);
    // Confirms that the scheduled sync has reached the add and is waiting there; otherwise the
    // stop below would test nothing.
    ASSERT_EQ(rig.grabber->requests.size(), 1u);

    bool stopped = false;
    // The lambda is kept in a named variable because its coroutine reads the captures through the
    // closure, which must live until the coroutine ends.
    auto stopping = [&]() -> asio::awaitable<void> {
        co_await automation->stop();
        stopped = true;
    };
    // Spawned rather than run to its end, because stop() cannot finish until the gate is cancelled
    // further down.
    asio::co_spawn(rig.context, stopping(), asio::detached);
    pellora::test::drain(rig.context);
    EXPECT_FALSE(stopped);  // the add is still with the download manager
    gate.cancel();
    pellora::test::drain(rig.context);
    EXPECT_TRUE(stopped);
    // C's rejection comes first and the grab last, after the add has returned, even though the
    // stop was already under way.
    EXPECT_EQ(outcomes(*rig.grabs), (std::vector<std::string>{"rejected:C", "grabbed:A"}));
    EXPECT_EQ(rig.grabs->rows.back().id, rig.grabber->requests[0].grabId);
    ASSERT_FALSE(rig.history->rows.empty());
    EXPECT_EQ(rig.history->rows.back().type, core::HistoryEventType::grabbed);
    EXPECT_FALSE(runToEnd(rig.context, automation->isScheduled()));
}

}  // namespace
}  // namespace pellora::engine
