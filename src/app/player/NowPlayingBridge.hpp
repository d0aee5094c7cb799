#pragma once
// Connects one player session to the desktop's media controls through the process's MPRIS service:
// publishes what plays (title, subtitle as artist, position, length, rate, status and, for remote
// artwork, an image) whenever the session asks, and answers the remote commands by acting on the
// session. Attaching claims the service for this session; detaching releases it only while this
// bridge is still the owner, so a replaced session never clears its successor. Holds its session
// weakly. Main thread only; the artwork is written to disk off the main thread.

#include <memory>
#include <optional>

#include <QString>

#include "app/player/MprisService.hpp"
#include "base/async/Task.hpp"
#include "player/PlaybackEngine.hpp"

namespace pellora::app {

class PlayerSession;

class NowPlayingBridge {
public:
    // Without a service the bridge publishes nothing.
    explicit NowPlayingBridge(MprisService* service);
    ~NowPlayingBridge();
    NowPlayingBridge(const NowPlayingBridge&) = delete;
    NowPlayingBridge& operator=(const NowPlayingBridge&) = delete;

    void attach(const std::shared_ptr<PlayerSession>& session);
    // Republishes; a position given is the target of a seek, published as such.
    void update(std::optional<double> position = std::nullopt);
    void detach();
    bool isAttached() const { return m_attached; }
    // The artwork's image file has been written.
    void artworkSaved();

private:
    MprisService* m_service;
    std::weak_ptr<PlayerSession> m_session;
    MprisService::Owner m_owner = 0;
    bool m_attached = false;
    QString m_trackId;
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
