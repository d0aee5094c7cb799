#pragma once
// One running stream session as the play pipeline drives it: start (add a torrent) or attach (to
// one in the session), move to another episode of the same torrent, report the media's duration
// and the playhead, stop, and subscribe to statuses and events. Implemented by
// StreamSessionController; operations run on the implementation's own executor and resume on the
// caller's.
//
// Calling order: at most one setMetadataTimeout before the start; exactly one start or attach;
// then any advance, playheadMoved and setMediaDuration; finally stop (later stops do nothing).
// statusUpdates() and events() may be called at any time; each call is a new subscription.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/async/AsyncQueue.hpp"
#include "base/async/Clock.hpp"
#include "core/packs/EpisodeRef.hpp"
#include "core/streaming/StreamPlan.hpp"
#include "engine/stream/PeerEndpoint.hpp"
#include "engine/stream/StreamContent.hpp"
#include "engine/stream/StreamControllerEvent.hpp"
#include "engine/stream/StreamHandle.hpp"
#include "engine/stream/StreamStatus.hpp"
#include "engine/stream/TorrentSource.hpp"
#include "torrent/TorrentID.hpp"
#include "torrent/TorrentIndex.hpp"

namespace pellora::engine {

// The user's corrections: a file index and the episodes it holds, winning over the automatic mapping.
using EpisodeCorrections = std::map<torrent::FileIndex, std::vector<core::EpisodeRef>>;

// What a start or attach streams: the content, the episode to begin with (absent: the first one),
// how the torrent is fetched, peers to connect to at once, the user's corrections and the order
// the episodes follow (absent: the automatic one).
struct StreamStart {
    StreamContent content;
    std::optional<core::EpisodeRef> startEpisode;
    core::StreamMode mode = core::StreamMode::streamFromStart();
    std::vector<PeerEndpoint> peers;
    EpisodeCorrections corrections;
    std::optional<std::vector<core::EpisodeRef>> episodeOrder;
};

// What a stop does to the torrent: remove it from the session, and delete its files too.
struct StopOptions {
    bool removeTorrent = false;
    bool deleteFiles = false;
};

class StreamControlling {
public:
    using Duration = base::Clock::Duration;

    virtual ~StreamControlling() = default;

    // Adds the torrent, waits for its metadata, maps and plans it, and registers the file to play
    // with the stream server. Throws StreamControllerError.
    virtual asio::awaitable<StreamHandle> start(TorrentSource source, StreamStart start) = 0;
    // The same for a torrent already in the session. Throws `notStarted` unless implemented.
    virtual asio::awaitable<StreamHandle> attach(torrent::TorrentID torrent, StreamStart start);
    // Switches the running stream to another episode of the same torrent.
    virtual asio::awaitable<StreamHandle> advance(core::EpisodeRef episode) = 0;
    // The media's duration in seconds; 0 or less means unknown.
    virtual asio::awaitable<void> setMediaDuration(double seconds) = 0;
    // A byte offset in the current file where playback now reads.
    virtual asio::awaitable<void> playheadMoved(std::int64_t offset) = 0;
    // Tears the stream down; never throws.
    virtual asio::awaitable<void> stop(StopOptions options) = 0;
    // Replaces the configured metadata time-out for the next start or attach. Does nothing unless
    // implemented.
    virtual asio::awaitable<void> setMetadataTimeout(Duration timeout);

    // The latest status first, then every later one; keeps the newest 32 for a slow reader; ends
    // when the session stops.
    virtual base::AsyncQueue<StreamStatus> statusUpdates() = 0;
    // Every file completed so far first, then every later event, none dropped; ends when the
    // session stops.
    virtual base::AsyncQueue<StreamControllerEvent> events() = 0;
};

}  // namespace pellora::engine
