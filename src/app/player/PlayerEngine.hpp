#pragma once
// The video engine as the player window drives it: the common engine commands plus the extras the
// window needs of the libmpv engine (mute, subtitle delay and position, display size, statistics),
// so the player session runs over a fake in tests. `MPVPlayerEngine` is the real one. Commands may
// be called from any thread; the window calls them on the main thread.

#include <functional>
#include <memory>
#include <optional>

#include "player/PlaybackEngine.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"

namespace pellora::app {

class PlayerEngine : public player::PlaybackEngine {
public:
    using Size = player::MPVPlaybackEngine::Size;

    virtual void setMuted(bool muted) = 0;
    virtual void setSubtitleDelay(double seconds) = 0;
    // Raised: subtitles sit at 76 % of the picture's height, clear of the controls.
    virtual void setSubtitlesRaised(bool raised) = 0;
    virtual std::optional<Size> displaySize() const = 0;
    virtual player::PlaybackStats stats() const = 0;
    // The libmpv engine the video item draws; none for engines that draw nothing.
    virtual std::shared_ptr<player::MPVPlaybackEngine> videoSource() const = 0;
};

// Makes the engine of one player session; throws when no engine can be created.
using PlayerEngineFactory =
    std::function<std::shared_ptr<PlayerEngine>(const player::MPVPlaybackEngine::Configuration&)>;

// The libmpv engine behind the player window's interface.
class MPVPlayerEngine final : public PlayerEngine {
public:
    explicit MPVPlayerEngine(std::shared_ptr<player::MPVPlaybackEngine> engine) : m_engine(std::move(engine)) {}

    // Creates a libmpv engine whose events are drained on `executor`. Throws EngineError.
    static PlayerEngineFactory factory(asio::any_io_executor executor);

    base::AsyncQueue<player::PlaybackEvent>& events() override { return m_engine->events(); }
    player::PlaybackSnapshot snapshot() const override { return m_engine->snapshot(); }
    void load(const base::Url& url, std::optional<double> startAt) override { m_engine->load(url, startAt); }
    void play() override { m_engine->play(); }
    void pause() override { m_engine->pause(); }
    void togglePause() override { m_engine->togglePause(); }
    void seekTo(double seconds, bool exact) override { m_engine->seekTo(seconds, exact); }
    void seekBy(double seconds) override { m_engine->seekBy(seconds); }
    void selectAudioTrack(std::optional<std::int64_t> id) override { m_engine->selectAudioTrack(id); }
    void selectSubtitleTrack(std::optional<std::int64_t> id) override { m_engine->selectSubtitleTrack(id); }
    void setVolume(double level) override { m_engine->setVolume(level); }
    void setSpeed(double rate) override { m_engine->setSpeed(rate); }
    void stop() override { m_engine->stop(); }
    void shutdown() override { m_engine->shutdown(); }
    void setMuted(bool muted) override { m_engine->setMuted(muted); }
    void setSubtitleDelay(double seconds) override { m_engine->setSubtitleDelay(seconds); }
    void setSubtitlesRaised(bool raised) override { m_engine->setSubtitlesRaised(raised); }
    std::optional<Size> displaySize() const override { return m_engine->displaySize(); }
    player::PlaybackStats stats() const override { return m_engine->stats(); }
    std::shared_ptr<player::MPVPlaybackEngine> videoSource() const override { return m_engine; }

private:
    std::shared_ptr<player::MPVPlaybackEngine> m_engine;
};

}  // namespace pellora::app
