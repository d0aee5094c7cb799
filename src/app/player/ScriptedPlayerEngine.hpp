#pragma once
// An engine that plays nothing: its snapshot changes only through the events given to `send`, and
// it writes down every command it receives. The screenshot scenes show the player over it, and the
// player's tests drive sessions with it. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "player/PlaybackEngine.hpp"

namespace pellora::app {

class ScriptedPlayerEngine final : public player::PlaybackEngine {
public:
    ScriptedPlayerEngine();

    // Applies the event to the snapshot and hands it to whoever reads the event stream.
    void send(player::PlaybackEvent event);
    void send(const player::PlaybackState& state) { send(player::PlaybackEvent{player::PlaybackEvent::State{state}}); }
    // Every command so far, as "name argument…" ("load file:///a.mkv start=95.5", "seekBy -10").
    const std::vector<std::string>& commands() const { return m_commands; }
    void clearCommands() { m_commands.clear(); }

    std::optional<player::VideoSize> videoSize;
    player::PlaybackStats currentStats;

    base::AsyncQueue<player::PlaybackEvent>& events() override { return m_events; }
    player::PlaybackSnapshot snapshot() const override { return m_snapshot; }
    void load(const base::Url& url, std::optional<double> startAt) override;
    void play() override;
    void pause() override;
    void togglePause() override;
    void seekTo(double seconds, bool exact) override;
    void seekBy(double seconds) override;
    void selectAudioTrack(std::optional<std::int64_t> id) override;
    void selectSubtitleTrack(std::optional<std::int64_t> id) override;
    void setVolume(double level) override;
    void setSpeed(double rate) override;
    void stop() override;
    void shutdown() override;
    void setMuted(bool muted) override;
    void setSubtitleDelay(double seconds) override;
    void setSubtitlesRaised(bool raised) override;
    std::optional<player::VideoSize> displaySize() const override { return videoSize; }
    player::PlaybackStats stats() const override { return currentStats; }

private:
    using Stream =
        std::pair<base::AsyncQueue<player::PlaybackEvent>, base::AsyncQueue<player::PlaybackEvent>::Producer>;
    explicit ScriptedPlayerEngine(Stream stream);
    void record(std::string command) { m_commands.push_back(std::move(command)); }

    base::AsyncQueue<player::PlaybackEvent> m_events;
    base::AsyncQueue<player::PlaybackEvent>::Producer m_producer;
    player::PlaybackSnapshot m_snapshot;
    std::vector<std::string> m_commands;
    bool m_shutDown = false;
};

}  // namespace pellora::app
