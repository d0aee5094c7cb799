#pragma once
// What a play hands back once its stream is ready: the loopback URL the video engine opens, the
// episodes the file holds, the release chosen (with why), and the player's handle on the stream
// session. Plain values; copies of a control drive the same session.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/InfoHash.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "base/async/AsyncQueue.hpp"
#include "core/packs/EpisodeRef.hpp"
#include "core/release/QualityTier.hpp"
#include "engine/stream/StreamControlling.hpp"
#include "torrent/TorrentID.hpp"

namespace pellora::engine {

struct ChosenRelease {
    std::string title;
    std::string indexerName;
    core::QualityTier tier = core::QualityTier::unknown;
    std::optional<std::int64_t> seeders;
    std::optional<std::int64_t> size;
    // As the indexer gave it, else the started stream's torrent id.
    std::optional<base::InfoHash> infoHash;
    bool isPack = false;
    // The streamability explanation of the choice: headline, ": ", reasons joined with "; ".
    std::string explanation;
    base::Uuid grabID;

    friend bool operator==(const ChosenRelease&, const ChosenRelease&) = default;
};

// The player's handle on a running stream session; every call goes to the session unchanged and
// runs on its executor. The session stays alive while a copy of the control exists.
class PlayStreamControl {
public:
    PlayStreamControl(std::shared_ptr<StreamControlling> controller, torrent::TorrentID torrent)
        : m_controller(std::move(controller)), m_torrent(std::move(torrent)) {}

    const std::shared_ptr<StreamControlling>& controller() const noexcept { return m_controller; }
    const torrent::TorrentID& torrent() const noexcept { return m_torrent; }

    base::AsyncQueue<StreamStatus> statusUpdates() const { return m_controller->statusUpdates(); }
    base::AsyncQueue<StreamControllerEvent> events() const { return m_controller->events(); }
    // Fails as the session's `advance` fails.
    asio::awaitable<StreamHandle> advance(core::EpisodeRef episode) const;
    asio::awaitable<void> setMediaDuration(double seconds) const;
    asio::awaitable<void> playheadMoved(std::int64_t offset) const;
    asio::awaitable<void> stop(StopOptions options) const;

private:
    std::shared_ptr<StreamControlling> m_controller;
    torrent::TorrentID m_torrent;
};

struct PlayStream {
    base::Url url;
    std::vector<core::EpisodeRef> episodes;
    ChosenRelease release;
    PlayStreamControl control;
};

}  // namespace pellora::engine
