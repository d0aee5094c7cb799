#pragma once
// Connects one player session to the desktop's media controls through the process's MPRIS service:
// publishes what plays (title, subtitle as artist, position, length, rate, status and, for remote
// artwork, an image) whenever the session asks, and hands the remote commands to the session's
// answers. Attaching claims the service for the session; detaching releases it only while this
// bridge is still the owner, so a replaced session never clears its successor. The session gives
// what the bridge needs as a `NowPlayingSubject`, whose callbacks hold the session weakly.
// Main thread only; the artwork image is encoded and written on a file executor.

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include <asio/any_io_executor.hpp>

#include "app/player/MprisService.hpp"
#include "base/async/Task.hpp"
#include "player/PlaybackEngine.hpp"
#include "ui/models/DisplayModels.hpp"

namespace pellora::app {

// What plays, as the media controls show it, and who answers their commands.
struct NowPlayingSubject {
    QString trackId;  // a D-Bus object path naming the item
    QString title;
    QString artist;  // may be empty
    std::optional<ui::Artwork> artwork;
    // Names the artwork's image file, unique to the session.
    QString artworkKey;
    bool canGoNext = false;
    NowPlayingCommands commands;
    // The engine's current snapshot, read on every publication; none once the session has gone.
    std::function<std::optional<player::PlaybackSnapshot>()> snapshot;
};

class NowPlayingBridge {
public:
    // Without a service the bridge publishes nothing. `files` encodes and writes the artwork's
    // image; by default a thread of the bridges' own.
    explicit NowPlayingBridge(MprisService* service, std::optional<asio::any_io_executor> files = std::nullopt);
    ~NowPlayingBridge();
    NowPlayingBridge(const NowPlayingBridge&) = delete;
    NowPlayingBridge& operator=(const NowPlayingBridge&) = delete;

    void attach(NowPlayingSubject subject);
    // Republishes; a position given is the target of a seek, published as such.
    void update(std::optional<double> position = std::nullopt);
    void detach();
    bool isAttached() const { return m_attached; }
    // The artwork's image file has been written.
    void artworkSaved();

private:
    MprisService* m_service;
    asio::any_io_executor m_files;
    NowPlayingSubject m_subject;
    MprisService::Owner m_owner = 0;
    bool m_attached = false;
    QString m_artFile;
    bool m_artSaved = false;
    base::Task<void> m_artworkTask;
    // Lets the artwork load find out that this bridge has gone.
    std::shared_ptr<NowPlayingBridge*> m_self;
};

// How an engine state shows in the media controls: stopped while idle or ended, paused while
// paused, playing otherwise (loading, buffering and failed included).
NowPlayingInfo::Status nowPlayingStatus(const player::PlaybackState& state);

}  // namespace pellora::app
