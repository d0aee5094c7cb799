#pragma once
// One running streamed playback: the play pipeline run (or the attachment to a download that
// runs already) behind a presented player window, the status feed it fills, the stream once the
// run has it, the hand-off of completed files to the importer, and the player's callbacks (watch
// progress, finish, next episode, retry, close). Every presentation counts up `generation`; four
// of the five callbacks act only while their presentation is the current one.
//
// Main thread only. The container keeps it in `activePlaybacks` (owned by std::shared_ptr) until
// it closes; its tasks and callbacks hold it weakly, the container not at all (it outlives every
// playback).

#include <memory>
#include <optional>

#include "app/player/PlayerRequest.hpp"
#include "app/services/PlaybackRules.hpp"
#include "base/async/AsyncQueue.hpp"
#include "base/async/Task.hpp"
#include "engine/play/PlayOperation.hpp"
#include "engine/play/PlayRequest.hpp"
#include "engine/play/PlayStream.hpp"

namespace pellora::engine {
class PlayPipeline;
}

namespace pellora::app {

// The share of a title's duration played after which its watch state records it as watched.
inline constexpr double kWatchedThreshold = 0.9;

class AppServices;

// What a playback starts its runs with: the play pipeline, or a scripted stand-in in tests.
class PlayStarting {
public:
    virtual ~PlayStarting() = default;
    virtual engine::PlayOperation begin(engine::PlayRequest request) = 0;
    virtual engine::PlayOperation attach(engine::PlayRequest request, torrent::TorrentID torrent,
                                         engine::ChosenRelease release) = 0;
};

// The play pipeline as a playback starts runs with it.
std::shared_ptr<PlayStarting> pipelineStarter(std::shared_ptr<engine::PlayPipeline> pipeline);

class ActivePlayback : public std::enable_shared_from_this<ActivePlayback> {
    // The services' thread pool, which the pipeline, the stream and the tasks below run on. The
    // first member, so it goes after them: a playback may outlive the container that made it.
    std::shared_ptr<void> m_servicePool;

public:
    using Feed = base::AsyncQueue<ui::PlayerBufferingStatus>::Producer;
    // How long a begun run's status feed pauses after the "choosing" status, so it can be read.
    static constexpr std::chrono::milliseconds kChoosingPause{900};

    ActivePlayback(std::weak_ptr<AppServices> services, PlayContext context, std::shared_ptr<PlayStarting> pipeline,
                   engine::PlayRequest pipelineRequest);
    ~ActivePlayback();
    ActivePlayback(const ActivePlayback&) = delete;
    ActivePlayback& operator=(const ActivePlayback&) = delete;

    // ---- state ----
    PlayContext context;
    engine::PlayRequest pipelineRequest;
    std::optional<engine::PlayOperation> operation;
    std::optional<engine::PlayStream> stream;
    bool pipelineFailed = false;
    int generation = 0;

    // ---- showing it ----
    // Whether this playback can serve the context: it is live, of the same title, and plays the
    // same episode (or a pack stream holds the torrent that may have the other one).
    bool matches(const PlayContext& other) const;
    // Shows this playback again for the context; false when it cannot (the caller makes a new one).
    asio::awaitable<bool> reuse(PlayContext other);
    // Starts a new pipeline run and presents the player.
    void begin();
    // Joins the download already in the torrent session and presents the player.
    void attach(torrent::TorrentID torrent, engine::ChosenRelease release);
    // Cancels the current run and begins a new one of `pipelineRequest`.
    void restartOperation();
    // Finishes the previous feed and makes the one the next presentation reads.
    std::shared_ptr<PlayerStatusFeed> makeStatusFeed();
    void present(PlayerSource source, std::shared_ptr<PlayerStatusFeed> statusUpdates, double startPosition);

    // ---- status forwarding ----
    enum class Loop { begin, attach };
    void startForwarding(Loop loop);
    void forwardStreamStatuses(engine::PlayStream stream);
    // The deferred source's resolver: the current run's stream address.
    PlayerSource::Resolver awaitStreamURL();

    // ---- the player's callbacks ----
    void savePosition(double position, std::optional<double> duration);
    void markFinished();
    void playNextEpisode(const ui::PlayerEpisode& entry);
    void retry();
    void close(double position);

    // ---- stream start and import ----
    asio::awaitable<void> recordStreamStart(engine::PlayStream started, bool recordHistory);
    void startImportForwarder(engine::PlayStream started);

private:
    static asio::awaitable<void> forwardRun(engine::PlayOperation operation, std::weak_ptr<ActivePlayback> weak,
                                            Loop loop);
    static asio::awaitable<void> forwardStream(engine::PlayStream stream, std::weak_ptr<ActivePlayback> weak);
    asio::awaitable<void> advanceToNext(core::Episode episode, std::optional<engine::PlayStream> previous);
    void yield(ui::PlayerBufferingStatus status);
    base::Uuid itemID() const;
    // Wraps a callback so it acts only while the playback exists and `tag` is its generation.
    std::function<void()> tagged(int tag, std::function<void(ActivePlayback&)> action);

    std::weak_ptr<AppServices> m_services;
    std::shared_ptr<PlayStarting> m_pipeline;
    std::optional<Feed> m_feed;
    base::Task<void> m_forwarder;
    base::Task<void> m_importForwarder;
};

}  // namespace pellora::app
