/*
 * Lets a test play both ends of playback without a network or a pipeline. FakeStarter hands the
 * code under test an operation and keeps a FakeRun with the producing ends of the same queues; the
 * test feeds statuses through it and ends it with succeed() or fail(), which settles the task.
 * makeStream() builds the stream to succeed with, around a FakeStreamControl that records calls
 * and sends on the statuses and events the test gives it.
 */
#pragma once
// Stand-ins around playback: a presenter that keeps every request, a scripted stream session, and
// play runs whose statuses and result the test gives, one at a time.

#include <memory>
#include <optional>
#include <vector>

#include "app/player/PlayerPresenting.hpp"
#include "app/services/ActivePlayback.hpp"
#include "base/async/Task.hpp"
#include "engine/play/PlayPipelineError.hpp"
#include "engine/stream/StreamControlling.hpp"
#include "ui/MainExecutor.hpp"

namespace pellora::test {

class FakePresenter final : public app::PlayerPresenting {
public:
    void present(app::PlayerRequest request) override { requests.push_back(std::move(request)); }
    // Needs at least one request; back() on an empty vector is undefined.
    const app::PlayerRequest& last() const { return requests.back(); }
    std::vector<app::PlayerRequest> requests;
};

class FakeStreamControl final : public engine::StreamControlling {
public:
    // The default is forty characters long, the length of a SHA-1 info hash in hex. Both advance()
    // and makeStream() build their ids from it.
    explicit FakeStreamControl(std::string hex = std::string(40, 'a')) : hex(std::move(hex)) {}

    // With no co_return in its body this is a plain function, so it throws at the call, not when
    // awaited.
    asio::awaitable<engine::StreamHandle> start(engine::TorrentSource, engine::StreamStart) override {
        throw std::logic_error("not started here");
    }
    asio::awaitable<engine::StreamHandle> advance(core::EpisodeRef episode) override {
        // Recorded before the failure check, so refused advances are listed too.
        advances.push_back(episode);
        if (advanceFails) throw std::runtime_error("that episode is not in this torrent");
        co_return engine::StreamHandle{.torrent = base::InfoHash::from(hex),
                                       .episodes = {episode},
                                       .fileIndex = torrent::FileIndex{1},
                                       .url = *base::Url::parse("http://127.0.0.1:9/stream/next/e.mkv"),
                                       .status = base::AsyncQueue<engine::StreamStatus>::create().first,
                                       .mapping = std::nullopt};
    }
    asio::awaitable<void> setMediaDuration(double seconds) override {
        durations.push_back(seconds);
        co_return;
    }
    asio::awaitable<void> playheadMoved(std::int64_t) override { co_return; }
    asio::awaitable<void> stop(engine::StopOptions options) override {
        stops.emplace_back(options.removeTorrent, options.deleteFiles);
        // Ends the streams handed out so far, so that a reader waiting on one of them wakes up.
        for (auto& producer : statusProducers) producer.finish();
        for (auto& producer : eventProducers) producer.finish();
        co_return;
    }
    // Each call opens a stream of its own, and sendStatus() pushes to them all. Nothing is
    // replayed: a status sent before the subscription is not seen by it.
    base::AsyncQueue<engine::StreamStatus> statusUpdates() override {
        auto [queue, producer] = base::AsyncQueue<engine::StreamStatus>::create();
        statusProducers.push_back(producer);
        // A structured binding is not moved implicitly on return, so the move must be written out.
        return std::move(queue);
    }
    base::AsyncQueue<engine::StreamControllerEvent> events() override {
        auto [queue, producer] = base::AsyncQueue<engine::StreamControllerEvent>::create();
        eventProducers.push_back(producer);
        return std::move(queue);
    }
    void sendStatus(const engine::StreamStatus& status) {
        for (auto& producer : statusProducers) producer.push(status);
    }
    void sendEvent(const engine::StreamControllerEvent& event) {
        for (auto& producer : eventProducers) producer.push(event);
    }

    std::string hex;
    bool advanceFails = false;
    std::vector<core::EpisodeRef> advances;
    std::vector<double> durations;
    std::vector<std::pair<bool, bool>> stops;
    std::vector<base::AsyncQueue<engine::StreamStatus>::Producer> statusProducers;
    std::vector<base::AsyncQueue<engine::StreamControllerEvent>::Producer> eventProducers;
};

// One play run the test drives: its statuses, then its stream or its failure.
struct FakeRun {
    engine::PlayRequest request;
    // Empty for a run made by begin(); attach() puts the torrent's id here.
    std::optional<torrent::TorrentID> attachedTo;
    base::AsyncQueue<engine::PlayStatus>::Producer statuses;
    base::AsyncQueue<std::optional<engine::PlayStream>>::Producer outcome;
    engine::PlayOperation operation;

    void status(engine::PlayStatus::Phase phase, std::string message) {
        statuses.push(engine::PlayStatus{.phase = phase, .message = std::move(message), .attempt = 1, .stream = {}});
    }
    void succeed(engine::PlayStream stream) {
        // Statuses end before the outcome is given, so a reader that drains them first and then
        // awaits the task does not hang.
        statuses.finish();
        outcome.push(std::move(stream));
    }
    void fail() {
        statuses.finish();
        // An empty value stands for failure; the task in FakeStarter::make() turns it into an
        // exception.
        outcome.push(std::nullopt);
    }
    // The task runs on the main executor, so this can still be false just after succeed() or
    // fail(), until that executor has had its turn.
    bool ended() const { return operation.task.isDone(); }
};

class FakeStarter final : public app::PlayStarting {
public:
    engine::PlayOperation begin(engine::PlayRequest request) override { return make(std::move(request), std::nullopt); }
    // The chosen release is dropped; only the request and the torrent are kept in the run.
    engine::PlayOperation attach(engine::PlayRequest request, torrent::TorrentID torrent,
                                 engine::ChosenRelease) override {
        return make(std::move(request), std::move(torrent));
    }

    std::vector<std::shared_ptr<FakeRun>> runs;

private:
    engine::PlayOperation make(engine::PlayRequest request, std::optional<torrent::TorrentID> attachedTo) {
        auto [statuses, statusProducer] = base::AsyncQueue<engine::PlayStatus>::create();
        auto [outcome, outcomeProducer] = base::AsyncQueue<std::optional<engine::PlayStream>>::create();
        auto task = base::spawnTask(
            ui::mainExecutor(),
            [](base::AsyncQueue<std::optional<engine::PlayStream>> outcome) -> asio::awaitable<engine::PlayStream> {
                auto result = co_await outcome.next();
                // The outer optional is empty when the queue ended without a value, the inner one
                // when fail() was called. Both end in the same error.
                if (!result || !*result) throw engine::PlayPipelineError::allAttemptsFailed(1, "It stopped.");
                co_return std::move(**result);
            }(std::move(outcome)));
        engine::PlayOperation operation{std::make_shared<base::AsyncQueue<engine::PlayStatus>>(std::move(statuses)),
                                        task};
        // The run keeps a copy of the operation, which shares the status queue with the one
        // returned.
        runs.push_back(std::make_shared<FakeRun>(
            FakeRun{std::move(request), std::move(attachedTo), statusProducer, outcomeProducer, operation}));
        return operation;
    }
};

inline engine::PlayStream makeStream(std::shared_ptr<FakeStreamControl> control, std::vector<core::EpisodeRef> episodes,
                                     bool isPack = false) {
    engine::ChosenRelease release;
    release.title = isPack ? "Harbor.Lights.S01.720p.WEB-DL-GRP" : "Harbor.Lights.S01E01.720p.WEB-DL-GRP";
    release.isPack = isPack;
    release.grabID = base::Uuid::random();
    // Copied first, because control is moved from in the return expression and reading it there
    // could meet a null pointer.
    const std::string hex = control->hex;
    return engine::PlayStream{.url = *base::Url::parse("http://127.0.0.1:9/stream/first/e.mkv"),
                              .episodes = std::move(episodes),
                              .release = std::move(release),
                              .control = engine::PlayStreamControl(std::move(control), torrent::TorrentID::from(hex))};
}

}  // namespace pellora::test
