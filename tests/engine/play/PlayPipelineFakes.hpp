/*
 * Lets a test drive the real play pipeline one step at a time. The harness builds the pipeline
 * over the fakes, and two coroutines per play copy its statuses and its final stream or error into
 * results shared with the test. Scripts and answers are best set before a play begins, because
 * beginning one already runs it as far as it can go without time passing. After that, waits end
 * only when the test advances the clock, and the fakes keep what they were asked for later checks.
 */
#pragma once
// Fakes around the play pipeline: a scripted search, scripted stream session controllers (started
// on the test's manual clock), in-memory repositories, and a harness that runs plays on the test
// thread's io_context.

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "base/async/ManualClock.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "core/records/BlocklistRepository.hpp"
#include "core/records/GrabRepository.hpp"
#include "core/records/HistoryRepository.hpp"
#include "engine/play/PlayPipeline.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::test {

using namespace std::chrono_literals;

class FakeSearch final : public engine::ReleaseSearching {
public:
    std::int64_t enabled = 2;
    // Answers each query; by default nothing found by two indexers that answered.
    std::function<core::CoordinatedSearchResult(const core::TorznabQuery&)> answer;
    std::vector<core::TorznabQuery> queries;

    asio::awaitable<core::CoordinatedSearchResult> search(core::TorznabQuery query) override {
        // Recorded before the answer is made, so a query whose answer throws is still listed.
        queries.push_back(query);
        co_return answer ? answer(query) : core::CoordinatedSearchResult{};
    }
    // Read when the count is awaited, so a test may change it between plays.
    asio::awaitable<std::int64_t> enabledIndexerCount() override { co_return enabled; }
};

// What one controller does when started.
struct ControllerScript {
    // The start waits this long on the clock (a metadata wait), then returns or throws.
    base::Clock::Duration startDelay{};
    // Thrown after the start delay; null means the start succeeds.
    std::exception_ptr startError;
    // Queued on every status subscription, in order.
    std::vector<engine::StreamStatus> statuses{engine::StreamStatus::ready()};
    // Whether each subscription ends after them.
    bool endAfterStatuses = false;
    // The stop waits this long on the clock (its teardown), then records itself.
    base::Clock::Duration stopDelay{};
    // Forty hex digits, reported as the started torrent's hash. Controllers that keep this default
    // all report the same torrent.
    std::string torrentHex = std::string(40, 'c');
};

// Plays back one script and records what it was asked to do. Starting, attaching and advancing
// share the same ending, so the script's delay and error apply to all three.
class FakeController final : public engine::StreamControlling {
public:
    FakeController(ControllerScript script, std::shared_ptr<base::Clock> clock)
        : m_script(std::move(script)), m_clock(std::move(clock)) {}

    std::optional<Duration> metadataTimeout;
    std::optional<engine::TorrentSource> source;
    std::vector<engine::PeerEndpoint> peers;
    std::optional<core::EpisodeRef> startEpisode;
    bool movieContent = false;
    std::optional<torrent::TorrentID> attachedTo;
    // One pair for each finished stop, in order: whether to remove the torrent, then whether to
    // delete its files.
    std::vector<std::pair<bool, bool>> stops;

    asio::awaitable<engine::StreamHandle> start(engine::TorrentSource s, engine::StreamStart start) override {
        // The inputs are recorded before the wait, so they can be checked while the start is
        // pending or after it failed.
        source = std::move(s);
        peers = std::move(start.peers);
        startEpisode = start.startEpisode;
        movieContent = start.content.isMovie();
        co_return co_await started();
    }
    asio::awaitable<engine::StreamHandle> attach(torrent::TorrentID torrent, engine::StreamStart start) override {
        // The source stays empty on this path, which lets a test tell an attach from a start.
        attachedTo = torrent;
        peers = std::move(start.peers);
        startEpisode = start.startEpisode;
        movieContent = start.content.isMovie();
        co_return co_await started();
    }
    asio::awaitable<engine::StreamHandle> advance(core::EpisodeRef) override { co_return co_await started(); }
    asio::awaitable<void> setMediaDuration(double) override { co_return; }
    asio::awaitable<void> playheadMoved(std::int64_t) override { co_return; }
    asio::awaitable<void> stop(engine::StopOptions options) override {
        // The wait comes first, so an entry in `stops` means the teardown ran to its end and was
        // not merely requested.
        co_await m_clock->sleep(m_script.stopDelay);
        stops.emplace_back(options.removeTorrent, options.deleteFiles);
        // Ends the status queues still open, so their readers finish. Clearing the list keeps a
        // second stop from finishing them again, though it still adds its own entry.
        for (auto& producer : m_producers) producer.finish();
        m_producers.clear();
        co_return;
    }
    asio::awaitable<void> setMetadataTimeout(Duration timeout) override {
        metadataTimeout = timeout;
        co_return;
    }
    // Each subscription gets its own queue with the whole script from the start. The statuses are
    // pushed before the queue is returned, so a script should stay within the 32 places of the
    // buffer.
    base::AsyncQueue<engine::StreamStatus> statusUpdates() override {
        auto [queue, producer] = base::AsyncQueue<engine::StreamStatus>::create(base::Buffering::newest(32));
        for (const auto& status : m_script.statuses) producer.push(status);
        if (m_script.endAfterStatuses) {
            producer.finish();
        } else {
            // Keeps the queue open after the scripted statuses, until the controller is stopped.
            m_producers.push_back(producer);
        }
        // A structured binding is not moved implicitly on return, so the move has to be written
        // out.
        return std::move(queue);
    }
    base::AsyncQueue<engine::StreamControllerEvent> events() override {
        return base::AsyncQueue<engine::StreamControllerEvent>::create().first;
    }

private:
    // Waits, then throws or returns. Only the torrent hash of the handle comes from the script;
    // the episode, file index and URL are the same for each controller.
    asio::awaitable<engine::StreamHandle> started() {
        co_await m_clock->sleep(m_script.startDelay);
        if (m_script.startError) std::rethrow_exception(m_script.startError);
        co_return engine::StreamHandle{.torrent = base::InfoHash::from(m_script.torrentHex),
                                       .episodes = {{1, 1}},
                                       .fileIndex = torrent::FileIndex{0},
                                       .url = *base::Url::parse("http://127.0.0.1:9/stream/token/file.mkv"),
                                       .status = base::AsyncQueue<engine::StreamStatus>::create().first,
                                       .mapping = std::nullopt};
    }

    ControllerScript m_script;
    std::shared_ptr<base::Clock> m_clock;
    std::vector<base::AsyncQueue<engine::StreamStatus>::Producer> m_producers;
};

class FakeControllerFactory final : public engine::StreamControllerFactory {
public:
    // Each controller made here sleeps on this clock, so one advance moves the delays of them all.
    explicit FakeControllerFactory(std::shared_ptr<base::Clock> clock) : m_clock(std::move(clock)) {}

    // The scripts of the controllers to make, in order; the last one repeats.
    std::deque<ControllerScript> scripts{ControllerScript{}};
    // Shares ownership, so a test can inspect a controller after the pipeline has let go of it.
    std::vector<std::shared_ptr<FakeController>> made;

    std::shared_ptr<engine::StreamControlling> makeController() override {
        // The list must not be empty, since front() would then be undefined. With scripts A and B,
        // the calls yield A, B, B and so on, because the last one is never removed.
        ControllerScript script = scripts.front();
        if (scripts.size() > 1) scripts.pop_front();
        made.push_back(std::make_shared<FakeController>(std::move(script), m_clock));
        return made.back();
    }

private:
    std::shared_ptr<base::Clock> m_clock;
};

class MemoryGrabs final : public core::GrabRepository {
public:
    std::vector<core::Grab> rows;
    // Counts overwrites too: a grab saved once and then updated gives 2 saves and 1 row.
    int saves = 0;
    asio::awaitable<void> save(core::Grab grab) override {
        ++saves;
        // A grab with a known id replaces its row in place, so rows keep the order in which grabs
        // first appeared.
        for (auto& row : rows) {
            if (row.id == grab.id) {
                row = std::move(grab);
                co_return;
            }
        }
        rows.push_back(std::move(grab));
    }
    // Both arguments are ignored and all rows come back. The lookup of a single grab below finds
    // nothing, even for a saved id.
    asio::awaitable<std::vector<core::Grab>> grabs(base::Uuid, std::int64_t) override { co_return rows; }
    asio::awaitable<std::optional<core::Grab>> grab(base::Uuid) override { co_return std::nullopt; }
};

class MemoryBlocklist final : public core::BlocklistRepository {
public:
    std::vector<core::BlocklistEntry> rows;
    // Makes reading the entries throw, while adding them still works.
    bool failReads = false;
    asio::awaitable<void> add(core::BlocklistEntry entry) override {
        rows.push_back(std::move(entry));
        co_return;
    }
    asio::awaitable<std::vector<core::BlocklistEntry>> entries(base::Uuid) override {
        if (failReads) throw std::runtime_error("disk gone");
        co_return rows;
    }
    // Leaves the rows alone, so they show each entry ever added.
    asio::awaitable<void> remove(base::Uuid) override { co_return; }
};

class MemoryHistory final : public core::HistoryRepository {
public:
    std::vector<core::HistoryEvent> rows;
    asio::awaitable<void> append(core::HistoryEvent event) override {
        rows.push_back(std::move(event));
        co_return;
    }
    // This and the two reads below ignore their filters and limits, and return all events in the
    // order they were appended.
    asio::awaitable<std::vector<core::HistoryEvent>> events(core::HistoryEntityType, std::string,
                                                            std::int64_t) override {
        co_return rows;
    }
    asio::awaitable<std::vector<core::HistoryEvent>> events(base::Uuid, std::int64_t) override { co_return rows; }
    asio::awaitable<std::vector<core::HistoryEvent>> recent(std::optional<core::HistoryEventType>,
                                                            std::int64_t) override {
        co_return rows;
    }
};

// A running play as the test sees it.
struct Watched {
    engine::PlayOperation operation;
    // The results are shared pointers because the watching coroutine holds its own copy of this
    // struct; what it writes must reach the copy the test has.
    std::shared_ptr<std::vector<engine::PlayStatus>> statuses = std::make_shared<std::vector<engine::PlayStatus>>();
    std::shared_ptr<std::optional<engine::PlayStream>> stream = std::make_shared<std::optional<engine::PlayStream>>();
    std::shared_ptr<std::exception_ptr> error = std::make_shared<std::exception_ptr>();
    // Tells a play that is still running from one that ended. Once it is true, either the stream
    // or the error is set.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
};

class PipelineHarness {
public:
    PipelineHarness() {
        search = std::make_shared<FakeSearch>();
        controllers = std::make_shared<FakeControllerFactory>(clock);
        // The callbacks read the harness whenever the pipeline calls them, so a configuration
        // changed by a test applies from the next time it is asked for.
        pipeline = engine::PlayPipeline::create(
            context.get_executor(), {.search = search,
                                     .controllers = controllers,
                                     .grabs = grabs,
                                     .blocklist = blocklist,
                                     .history = history,
                                     .fetchTorrentFile = [this](base::Url url) { return fetch(std::move(url)); },
                                     .configuration = [this] { return configuration; },
                                     .clock = clock});
    }
    // Runs the work that is ready while the members it uses still exist.
    ~PipelineHarness() { pellora::test::drain(context); }

    // Returns after the play has gone as far as it can without the clock moving.
    Watched begin(engine::PlayRequest request) { return watch(pipeline->begin(std::move(request))); }
    Watched attach(engine::PlayRequest request, torrent::TorrentID torrent, engine::ChosenRelease release) {
        return watch(pipeline->attach(std::move(request), std::move(torrent), std::move(release)));
    }

    void settle() { pellora::test::drain(context); }
    // Moves the clock in steps of a second, settling after each.
    void advance(base::Clock::Duration total) {
        // A part of a second counts as a whole step: 2.5 s moves the clock by 3 s. Settling after
        // each step lets a sleep that begins when another ends still run out within the same call.
        for (base::Clock::Duration moved{}; moved < total; moved += 1s) {
            clock->advance(1s);
            settle();
        }
    }

    // Declared first and so destroyed last, after the pipeline and the fakes that run on it.
    asio::io_context context;
    std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>();
    std::shared_ptr<FakeSearch> search;
    std::shared_ptr<FakeControllerFactory> controllers;
    std::shared_ptr<MemoryGrabs> grabs = std::make_shared<MemoryGrabs>();
    std::shared_ptr<MemoryBlocklist> blocklist = std::make_shared<MemoryBlocklist>();
    std::shared_ptr<MemoryHistory> history = std::make_shared<MemoryHistory>();
    engine::PlayPipelineConfiguration configuration = engine::PlayPipelineConfiguration::standard();
    // Torrent-file fetches by URL text; `fetchAnswer` decides each (default: a tiny torrent file).
    std::vector<std::string> fetched;
    std::function<engine::TorrentFileDownload::Bytes(const base::Url&)> fetchAnswer;
    std::shared_ptr<engine::PlayPipeline> pipeline;

private:
    asio::awaitable<engine::TorrentFileDownload::Bytes> fetch(base::Url url) {
        // Listed before the answer is decided, so a fetch that is made to throw is recorded as
        // well.
        fetched.push_back(url.toString());
        co_return fetchAnswer ? fetchAnswer(url) : engine::TorrentFileDownload::Bytes{'d', 'e'};
    }

    Watched watch(engine::PlayOperation operation) {
        Watched watched{.operation = operation};
        // Both readers are spawned before the context runs, so they are in place from the play's
        // first step.
        asio::co_spawn(context, readStatuses(operation.statuses, watched.statuses), asio::detached);
        asio::co_spawn(context, awaitEnd(watched), asio::detached);
        settle();
        return watched;
    }

    // Takes its copy by value, because `watch` returns while this coroutine is still waiting. A
    // failure is stored for the test, and `done` is set last.
    static asio::awaitable<void> awaitEnd(Watched watched) {
        try {
            *watched.stream = co_await watched.operation.stream();
        } catch (...) {
            *watched.error = std::current_exception();
        }
        *watched.done = true;
    }

    // The parameters are owned by the coroutine, so the queue and the list outlive the call that
    // spawned it. Reading stops when the queue has ended.
    static asio::awaitable<void> readStatuses(std::shared_ptr<base::AsyncQueue<engine::PlayStatus>> queue,
                                              std::shared_ptr<std::vector<engine::PlayStatus>> into) {
        while (auto status = co_await queue->next()) into->push_back(std::move(*status));
    }
};

}  // namespace pellora::test
