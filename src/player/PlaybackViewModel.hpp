#pragma once
// Keeps one snapshot of an engine current for the screens by folding the engine's events into it,
// field by field, and lets the window see each event after it has been applied. Runs on the
// executor it is given (the application's main-thread executor): every change of `snapshot()` and
// every handler call happen there, in the order the engine emitted the events. No Qt.
//
// Owned by std::shared_ptr; its loop holds it weakly and ends when it goes or the engine's stream
// finishes.

#include <functional>
#include <memory>

#include <asio/any_io_executor.hpp>

#include "base/async/Task.hpp"
#include "player/PlaybackEngine.hpp"

namespace pellora::player {

// Which field of a snapshot one change replaced.
enum class SnapshotField {
    state,
    position,
    duration,
    bufferedAhead,
    audioTracks,
    subtitleTracks,
    selectedAudioTrack,
    selectedSubtitleTrack,
    volume,
    speed,
    isSeekable,
};

class PlaybackViewModel : public std::enable_shared_from_this<PlaybackViewModel> {
public:
    // Starts from the engine's snapshot and follows its event stream, which it takes once.
    static std::shared_ptr<PlaybackViewModel> create(std::shared_ptr<PlaybackEngine> engine,
                                                     asio::any_io_executor executor);
    ~PlaybackViewModel();
    PlaybackViewModel(const PlaybackViewModel&) = delete;
    PlaybackViewModel& operator=(const PlaybackViewModel&) = delete;

    const PlaybackSnapshot& snapshot() const noexcept { return m_snapshot; }
    const std::shared_ptr<PlaybackEngine>& engine() const noexcept { return m_engine; }

    // Told after each field assignment (a `tracks` event makes four, every other event one).
    std::function<void(SnapshotField)> changeHandler;
    // Told of each event after the snapshot shows it.
    std::function<void(const PlaybackEvent&)> eventHandler;

    // Applies one event to the snapshot, announcing each field it assigns.
    void apply(const PlaybackEvent& event);

private:
    explicit PlaybackViewModel(std::shared_ptr<PlaybackEngine> engine);
    void changed(SnapshotField field);

    PlaybackSnapshot m_snapshot;
    std::shared_ptr<PlaybackEngine> m_engine;
    std::optional<base::Task<void>> m_task;
};

}  // namespace pellora::player
