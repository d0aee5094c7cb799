// The view model folds an engine's events into its snapshot on its executor, announcing each
// field it assigns, and tells the event handler after the snapshot shows the event.
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/post.hpp>

#include "player/PlaybackViewModel.hpp"
#include "support/PlayerTestSupport.hpp"

namespace pellora::player {
namespace {

using ::testing::ElementsAre;

// An engine whose events the test sends by hand.
class ScriptedEngine final : public PlaybackEngine {
public:
    // One create() call yields both the queue and its producer, so the pair goes to the private
    // constructor, which can initialise both members from it.
    ScriptedEngine() : ScriptedEngine(base::AsyncQueue<PlaybackEvent>::create()) {}
    // The event is folded in before it is pushed, so the engine's own snapshot is already current
    // when a consumer receives it. The order also matters because the push moves the event away.
    void emit(PlaybackEvent event) {
        apply(m_snapshot, event);
        m_producer.push(std::move(event));
    }
    // Changes the snapshot without announcing it, as for an engine that already played.
    void prime(const PlaybackEvent& event) { apply(m_snapshot, event); }
    void finish() { m_producer.finish(); }

    base::AsyncQueue<PlaybackEvent>& events() override { return m_events; }
    PlaybackSnapshot snapshot() const override { return m_snapshot; }
    void load(const base::Url&, std::optional<double>) override {}
    void play() override {}
    void pause() override {}
    void togglePause() override {}
    void seekTo(double, bool) override {}
    void seekBy(double) override {}
    void selectAudioTrack(std::optional<std::int64_t>) override {}
    void selectSubtitleTrack(std::optional<std::int64_t>) override {}
    void setVolume(double) override {}
    void setSpeed(double) override {}
    void setMuted(bool) override {}
    void setSubtitleDelay(double) override {}
    void setSubtitlesRaised(bool) override {}
    std::optional<VideoSize> displaySize() const override { return std::nullopt; }
    PlaybackStats stats() const override { return {}; }
    void stop() override {}
    // Shutting down only ends the event stream, because this engine plays nothing.
    void shutdown() override { finish(); }

private:
    explicit ScriptedEngine(std::pair<base::AsyncQueue<PlaybackEvent>, base::AsyncQueue<PlaybackEvent>::Producer> s)
        : m_events(std::move(s.first)), m_producer(std::move(s.second)) {}
    base::AsyncQueue<PlaybackEvent> m_events;
    base::AsyncQueue<PlaybackEvent>::Producer m_producer;
    PlaybackSnapshot m_snapshot;
};

// Members are destroyed in reverse order, so the fixture lets go of its engine before `io` is
// destroyed.
class PlaybackViewModelTest : public ::testing::Test {
protected:
    // Runs `work` on the model's executor and waits for it.
    void onExecutor(std::function<void()> work) {
        std::promise<void> done;
        // The posted lambda refers to `work` and `done` by reference, so this call has to block
        // until the work has run. For the same reason it is meant for the test's thread: a handler
        // calling it could end up waiting for its own executor.
        asio::post(io.executor(), [&] {
            work();
            done.set_value();
        });
        done.get_future().get();
    }

    test::IoThread io;
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
};

TEST_F(PlaybackViewModelTest, StartsFromTheEnginesSnapshotAndAppliesEachEventBeforeTelling) {
    // Primed events never enter the queue, so the model can only learn of the playing state and
    // position 42 from the engine's snapshot when it is created.
    engine->prime({PlaybackEvent::State{PlaybackState::playing()}});
    engine->prime({PlaybackEvent::Position{42}});
    auto model = PlaybackViewModel::create(engine, io.executor());
    EXPECT_EQ(model->snapshot().state, PlaybackState::playing());
    EXPECT_EQ(model->snapshot().position, 42);

    std::promise<void> sawDuration;
    std::vector<std::string> seen;
    std::vector<SnapshotField> changes;
    // The handlers are installed on the executor, where the model calls them, and before the first
    // emit, so neither event is missed.
    onExecutor([&] {
        model->changeHandler = [&](SnapshotField field) { changes.push_back(field); };
        model->eventHandler = [&](const PlaybackEvent& event) {
            seen.push_back(describe(event));
            // The snapshot already shows the event.
            if (std::holds_alternative<PlaybackEvent::Duration>(event.value)) {
                EXPECT_EQ(model->snapshot().duration, 90.0);
                // A promise can be fulfilled only once, so the test may emit just one Duration
                // event.
                sawDuration.set_value();
            }
        };
    });
    engine->emit({PlaybackEvent::Tracks{{}, {}, 1, std::nullopt}});
    engine->emit({PlaybackEvent::Duration{90.0}});
    // Duration is emitted last, so once it arrives the Tracks event has been handled too.
    sawDuration.get_future().get();
    // Both vectors are filled by handlers on the executor, so they are read there as well.
    onExecutor([&] {
        EXPECT_THAT(seen, ElementsAre("tracks(0 audio, 0 subtitle, aid 1, sid none)", "duration(90.0)"));
        // Announcements follow assignment, not change: the lists were empty before and after, and
        // the subtitle selection stays nullopt, yet the single Tracks event announces all four of
        // its fields. Duration adds the fifth.
        EXPECT_THAT(changes, ElementsAre(SnapshotField::audioTracks, SnapshotField::subtitleTracks,
                                         SnapshotField::selectedAudioTrack, SnapshotField::selectedSubtitleTrack,
                                         SnapshotField::duration));
        EXPECT_EQ(model->snapshot().selectedAudioTrack, 1);
    });
}

TEST_F(PlaybackViewModelTest, StopsFollowingWhenItGoes) {
    auto model = PlaybackViewModel::create(engine, io.executor());
    std::weak_ptr<PlaybackViewModel> weak = model;
    // Dropping the test's reference on the executor destroys the model there. The weak pointer
    // then proves that nothing else, such as a pending wait for events, still owns it.
    onExecutor([&] { model.reset(); });
    EXPECT_TRUE(weak.expired());
    // The engine outlives the model, so it must still accept an event and finish with nobody
    // following.
    engine->emit({PlaybackEvent::Position{1}});
    engine->finish();
}

}  // namespace
}  // namespace pellora::player
