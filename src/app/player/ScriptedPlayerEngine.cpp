/*
 * Turns each playback command into a line of text for later inspection, without touching the
 * snapshot. Events travel the other way, through send(), into both the snapshot and the event
 * stream. shutdown() is the one command with a further effect: it finishes the stream, so events
 * are to be sent before it.
 */
#include "app/player/ScriptedPlayerEngine.hpp"

#include <QString>

#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

// Up to 15 significant digits without trailing zeros, so 95.5 is written "95.5" and -10 is written
// "-10".
std::string number(double value) { return ui::utf8(QString::number(value, 'g', 15)); }

std::string track(std::optional<std::int64_t> id) { return id ? std::to_string(*id) : "no"; }

}  // namespace

ScriptedPlayerEngine::ScriptedPlayerEngine()
    : ScriptedPlayerEngine(base::AsyncQueue<player::PlaybackEvent>::create()) {}

// create() yields the queue and its producer as one pair; delegating here lets both members come
// from the same call.
ScriptedPlayerEngine::ScriptedPlayerEngine(Stream stream)
    : m_events(std::move(stream.first)), m_producer(std::move(stream.second)) {}

void ScriptedPlayerEngine::send(player::PlaybackEvent event) {
    // The snapshot comes first: push takes the event by move, and a reader woken by it finds the
    // snapshot already up to date.
    player::apply(m_snapshot, event);
    m_producer.push(std::move(event));
}

void ScriptedPlayerEngine::load(const base::Url& url, std::optional<double> startAt) {
    record("load " + url.toString() + (startAt ? " start=" + number(*startAt) : ""));
}
void ScriptedPlayerEngine::play() { record("play"); }
void ScriptedPlayerEngine::pause() { record("pause"); }
void ScriptedPlayerEngine::togglePause() { record("togglePause"); }
void ScriptedPlayerEngine::seekTo(double seconds, bool exact) {
    record("seekTo " + number(seconds) + (exact ? " exact" : ""));
}
void ScriptedPlayerEngine::seekBy(double seconds) { record("seekBy " + number(seconds)); }
void ScriptedPlayerEngine::selectAudioTrack(std::optional<std::int64_t> id) { record("aid " + track(id)); }
void ScriptedPlayerEngine::selectSubtitleTrack(std::optional<std::int64_t> id) { record("sid " + track(id)); }
void ScriptedPlayerEngine::setVolume(double level) { record("volume " + number(level)); }
void ScriptedPlayerEngine::setSpeed(double rate) { record("speed " + number(rate)); }
void ScriptedPlayerEngine::stop() { record("stop"); }
void ScriptedPlayerEngine::shutdown() {
    // A second call neither records nor finishes the stream again.
    if (m_shutDown) return;
    m_shutDown = true;
    record("shutdown");
    m_producer.finish();
}
void ScriptedPlayerEngine::setMuted(bool muted) { record(muted ? "mute" : "unmute"); }
void ScriptedPlayerEngine::setSubtitleDelay(double seconds) { record("subDelay " + number(seconds)); }
void ScriptedPlayerEngine::setSubtitlesRaised(bool raised) { record(raised ? "subsRaised" : "subsLowered"); }

}  // namespace pellora::app
