/*
 * Follows an engine's event stream in a coroutine and folds what arrives into the model's own copy
 * of the snapshot. `create` builds the model first and then starts `follow`, which passes each
 * event through `apply`, where `changeHandler` hears of single fields, and then to `eventHandler`.
 * The coroutine owns the engine but not the model, so dropping the model is enough to end the
 * loop.
 */
#include "player/PlaybackViewModel.hpp"

#include <asio/co_spawn.hpp>

namespace pellora::player {

namespace {

// `engine` is taken by value so that the coroutine frame keeps the engine, and with it the
// `events` reference, alive across every wait.
asio::awaitable<void> follow(std::weak_ptr<PlaybackViewModel> weak, std::shared_ptr<PlaybackEngine> engine) {
    auto& events = engine->events();
    for (;;) {
        auto event = co_await events.next();
        if (!event) co_return;
        // Locked after the wait and released at the end of each pass, so a loop waiting for the
        // next event does not keep the model alive.
        auto model = weak.lock();
        if (!model) co_return;
        model->apply(*event);
        if (model->eventHandler) model->eventHandler(*event);
    }
}

}  // namespace

// The snapshot must be read before `engine` is moved from. Members are initialised in declaration
// order, so `m_snapshot` has to stay declared above `m_engine`.
PlaybackViewModel::PlaybackViewModel(std::shared_ptr<PlaybackEngine> engine)
    : m_snapshot(engine->snapshot()), m_engine(std::move(engine)) {}

std::shared_ptr<PlaybackViewModel> PlaybackViewModel::create(std::shared_ptr<PlaybackEngine> engine,
                                                             asio::any_io_executor executor) {
    std::shared_ptr<PlaybackViewModel> model(new PlaybackViewModel(engine));
    // Started from here and not from the constructor, because the loop's weak pointer needs a
    // shared owner that already exists.
    model->m_task = base::spawnTask(executor, follow(model, std::move(engine)));
    return model;
}

PlaybackViewModel::~PlaybackViewModel() {
    if (m_task) m_task->cancel();
}

void PlaybackViewModel::changed(SnapshotField field) {
    if (changeHandler) changeHandler(field);
}

void PlaybackViewModel::apply(const PlaybackEvent& event) {
    auto& s = m_snapshot;
    if (const auto* e = std::get_if<PlaybackEvent::State>(&event.value)) {
        s.state = e->value;
        changed(SnapshotField::state);
    } else if (const auto* e = std::get_if<PlaybackEvent::Position>(&event.value)) {
        s.position = e->seconds;
        changed(SnapshotField::position);
    } else if (const auto* e = std::get_if<PlaybackEvent::Duration>(&event.value)) {
        s.duration = e->seconds;
        changed(SnapshotField::duration);
    } else if (const auto* e = std::get_if<PlaybackEvent::BufferedAhead>(&event.value)) {
        s.bufferedAhead = e->seconds;
        changed(SnapshotField::bufferedAhead);
    } else if (const auto* e = std::get_if<PlaybackEvent::Tracks>(&event.value)) {
        // Each field is announced as soon as it is set, so a handler told of `audioTracks` still
        // sees the old subtitle list and both old selections. Code that needs all four together
        // should use `eventHandler`.
        s.audioTracks = e->audio;
        changed(SnapshotField::audioTracks);
        s.subtitleTracks = e->subtitle;
        changed(SnapshotField::subtitleTracks);
        s.selectedAudioTrack = e->selectedAudio;
        changed(SnapshotField::selectedAudioTrack);
        s.selectedSubtitleTrack = e->selectedSubtitle;
        changed(SnapshotField::selectedSubtitleTrack);
    } else if (const auto* e = std::get_if<PlaybackEvent::Volume>(&event.value)) {
        s.volume = e->level;
        changed(SnapshotField::volume);
    } else if (const auto* e = std::get_if<PlaybackEvent::Speed>(&event.value)) {
        s.speed = e->rate;
        changed(SnapshotField::speed);
    } else if (const auto* e = std::get_if<PlaybackEvent::Seekable>(&event.value)) {
        s.isSeekable = e->value;
        changed(SnapshotField::isSeekable);
    }
}

}  // namespace pellora::player
