// The engine's options, commands, property writes, parked loads and shutdown, over a recording
// stand-in for libmpv.
#include <algorithm>
#include <clocale>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/post.hpp>

#include "base/NamedThread.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "player/mpv/MPVRenderContext.hpp"
#include "player/support/FakeMpv.hpp"
#include "support/PlayerTestSupport.hpp"

namespace pellora::player {
namespace {

using test::FakeMpv;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Pins down what the engine sends to libmpv by running it over a fake that records calls as text,
// in order, along with the thread they came from. A headless engine sends a load at once; another
// one parks the latest load until a render context exists, and its strand then sends it. The later
// tests cover teardown, where the render context is freed on its owner's thread before the handle
// is destroyed. This resolver finds no function at all, which is enough because the fake draws
// nothing.
void* noProcAddress(void*, const char*) { return nullptr; }

class MPVPlaybackEngineTest : public ::testing::Test {
protected:
    std::shared_ptr<MPVPlaybackEngine> make(MPVPlaybackEngine::Configuration configuration = headless()) {
        return MPVPlaybackEngine::create(io.executor(), std::move(configuration), test::fakeLibrary(fake));
    }
    static MPVPlaybackEngine::Configuration headless() {
        MPVPlaybackEngine::Configuration c;
        c.headless = true;
        return c;
    }
    // The result of parse is dereferenced unchecked, so the text must be a valid URL.
    static base::Url url(const char* text) { return *base::Url::parse(text); }

    test::IoThread io;
    // Members are destroyed in reverse order, so the fake goes before the I/O thread. An engine
    // that thread might still hold has to be shut down inside the test body.
    FakeMpv fake;
};

TEST_F(MPVPlaybackEngineTest, SetsItsOptionsInOrderThenObservesAndRegistersTheWakeup) {
    auto engine = make();
    EXPECT_THAT(fake.optionNames(),
                ElementsAre("config", "load-scripts", "ytdl", "osc", "load-stats-overlay", "load-osd-console",
                            "load-auto-profiles", "osd-level", "input-default-bindings", "input-vo-keyboard",
                            "input-media-keys", "terminal", "idle", "keep-open", "save-position-on-quit", "sub-auto",
                            "audio-display", "force-window", "cache", "demuxer-max-bytes", "demuxer-max-back-bytes",
                            "volume-max", "hwdec", "vo", "ao"));
    for (const char* script : {"load-scripts", "osc", "load-stats-overlay", "load-osd-console", "load-auto-profiles"}) {
        EXPECT_EQ(fake.option(script), "no") << script;
    }
    // 157286400 bytes are 150 MiB (150 * 1024 * 1024), and 31457280 bytes are 30 MiB.
    EXPECT_EQ(fake.option("demuxer-max-bytes"), "157286400");
    EXPECT_EQ(fake.option("demuxer-max-back-bytes"), "31457280");
    EXPECT_EQ(fake.option("vo"), "null");
    EXPECT_EQ(fake.option("ao"), "null");
    std::vector<std::string> afterOptions;
    for (const auto& call : fake.calls) {
        // rfind with position 0 can match only at the start, so this drops the option calls and
        // keeps the rest in order.
        if (call.rfind("option ", 0) != 0) afterOptions.push_back(call);
    }
    // The number after each property is libmpv's format code: 1 is text, 3 a flag and 5 a double.
    // The track selections aid and sid are observed as text, since they can hold "no" as well as a
    // number.
    EXPECT_THAT(afterOptions, ElementsAre("initialize", "log error", "observe pause 3", "observe core-idle 3",
                                          "observe paused-for-cache 3", "observe eof-reached 3", "observe time-pos 5",
                                          "observe duration 5", "observe demuxer-cache-time 5", "observe volume 5",
                                          "observe speed 5", "observe track-list 1", "observe aid 1", "observe sid 1",
                                          "observe seekable 3", "wakeup set"));
}

TEST_F(MPVPlaybackEngineTest, OutputOptionsFollowHeadlessAndNullAudio) {
    // Null audio silences only the sound: video still goes through the render API, unlike
    // headless, which sets both outputs to null.
    MPVPlaybackEngine::Configuration nullAudio;
    nullAudio.nullAudio = true;
    make(nullAudio)->shutdown();
    EXPECT_EQ(fake.option("vo"), "libmpv");
    EXPECT_EQ(fake.option("ao"), "null");

    // Empties the record, so that the lookups below see the second engine's options and not the
    // first one's.
    fake.clear();
    make(MPVPlaybackEngine::Configuration{})->shutdown();
    EXPECT_EQ(fake.option("vo"), "libmpv");
    // libmpv tries the outputs of this list from left to right and takes the first that works.
    EXPECT_EQ(fake.option("ao"), "pipewire,pulse,alsa,jack");
    EXPECT_EQ(fake.option("hwdec"), "auto-safe");
}

TEST_F(MPVPlaybackEngineTest, ExtraOptionsComeLastAndOverride) {
    auto configuration = headless();
    // Two entries survive: hwdec=vaapi and cache-secs=5. The empty entry, the one without a key
    // and the one without a value are dropped.
    configuration.extraOptions =
        MPVPlaybackEngine::Configuration::parseExtraOptions("hwdec=vaapi,,=x,novalue,cache-secs=5");
    make(configuration);
    EXPECT_EQ(fake.option("hwdec"), "vaapi");
    // The extra options are held in a map and go out sorted by key, so cache-secs comes before
    // hwdec. The name hwdec is therefore sent twice, and the later value counts.
    EXPECT_EQ(fake.optionNames().back(), "hwdec");
    EXPECT_EQ(fake.option("cache-secs"), "5");
    EXPECT_EQ(configuration.extraOptions.size(), 2u);
}

TEST(MPVPlaybackEngineOptions, ExtraOptionsTextKeepsOnlyEntriesWithAKeyAndAValue) {
    using Options = std::map<std::string, std::string>;
    const auto parse = MPVPlaybackEngine::Configuration::parseExtraOptions;
    // The key ends at the first equals sign after it, so a==b gives the key "a" and the value
    // "=b". The entry key= has an empty value and is dropped.
    EXPECT_EQ(parse("=x,key=,a==b,,"), (Options{{"a", "=b"}}));
    EXPECT_EQ(parse(",hwdec=no,"), (Options{{"hwdec", "no"}}));
    // Leading equals signs are skipped before the key is read, so ==k=v gives k and v, while ===
    // leaves nothing.
    EXPECT_EQ(parse("==k=v,===,novalue"), (Options{{"k", "v"}}));
    // Blanks are kept, which makes " a " and "a" different keys. For a repeated key the last value
    // wins, here d over c.
    EXPECT_EQ(parse(" a = b ,a=c,a=d"), (Options{{" a ", " b "}, {"a", "d"}}));
}

TEST_F(MPVPlaybackEngineTest, LoadSendsLoadfileWithTheStartFormTheLibraryUnderstands) {
    auto engine = make();
    engine->load(url("file:///media/Some%20Film.mkv"));
    engine->load(url("http://127.0.0.1:5000/stream/abc"), 0.0);
    engine->load(url("file:///a.mkv"), -4.0);
    engine->load(url("file:///a.mkv"), 90.5);
    // A file URL is sent as a decoded path, with %20 turned into a space, while an http URL stays
    // as it is. A start of zero or below is left out, so only 90.5 adds an option.
    EXPECT_THAT(fake.commands(), ElementsAre("loadfile /media/Some Film.mkv replace",
                                             "loadfile http://127.0.0.1:5000/stream/abc replace",
                                             "loadfile /a.mkv replace", "loadfile /a.mkv replace start=90.5"));
    // Each load clears the pause, so a new file plays even if the one before it was paused.
    EXPECT_THAT(fake.propertyWrites(), ElementsAre("pause=no", "pause=no", "pause=no", "pause=no"));
    engine->shutdown();

    fake.clear();
    // The version holds the major number in the upper bits and the minor in the lower 16, so this
    // is 2.3. From that version loadfile takes an index before its options, and -1 fills that
    // place.
    fake.apiVersion = (2UL << 16) | 3;
    engine = make();
    engine->load(url("file:///a.mkv"), 90.5);
    EXPECT_THAT(fake.commands(), ElementsAre("loadfile /a.mkv replace -1 start=90.5"));
}

TEST_F(MPVPlaybackEngineTest, LoadResetsTheSnapshotAndAnnouncesOnlyTheState) {
    auto engine = make();
    engine->load(url("file:///a.mkv"));
    // The predicate accepts whatever comes first, so this shows that the state is announced, while
    // the reset position and duration show only in the snapshot.
    const auto events = test::collectUntil(io, *engine, [](const PlaybackEvent&) { return true; });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(test::isState(events[0], PlaybackState::Kind::loading));
    const auto snapshot = engine->snapshot();
    EXPECT_EQ(snapshot.state, PlaybackState::loading());
    EXPECT_EQ(snapshot.position, 0);
    EXPECT_EQ(snapshot.duration, std::nullopt);

    engine->stop();
    EXPECT_EQ(fake.commands().back(), "stop");
    EXPECT_EQ(engine->snapshot().state, PlaybackState::idle());
}

TEST_F(MPVPlaybackEngineTest, ALoadWaitsForTheRenderContextAndOnlyTheLastIsSent) {
    auto engine = make(MPVPlaybackEngine::Configuration{});
    engine->load(url("file:///first.mkv"));
    // This replaces the parked load, start position included, so first.mkv must never reach
    // libmpv.
    engine->load(url("file:///second.mkv"), 12.0);
    EXPECT_THAT(fake.commands(), IsEmpty());
    EXPECT_THAT(fake.propertyWrites(), IsEmpty());

    // Made on a render thread, which makes no client call: the engine's strand sends the load.
    std::shared_ptr<MPVRenderContext> context;
    base::startNamedThread("test.render", [&] {
        context = engine->makeRenderContext(&noProcAddress, nullptr, nullptr);
    }).join();
    ASSERT_TRUE(context);
    // Making the context only queues work for the strand. Without this wait the record could still
    // be empty when it is compared.
    io.settle();
    EXPECT_THAT(fake.commands(), ElementsAre("loadfile /second.mkv replace start=12.0"));
    EXPECT_THAT(fake.propertyWrites(), ElementsAre("pause=no"));
    EXPECT_THAT(fake.threadsOf("command"), ElementsAre("test.io"));
    EXPECT_THAT(fake.threadsOf("set"), ElementsAre("test.io"));

    // With the render context in place, loads go out at once.
    engine->load(url("file:///third.mkv"));
    EXPECT_EQ(fake.commands().back(), "loadfile /third.mkv replace");
}

TEST_F(MPVPlaybackEngineTest, ALoadBeforeTheStrandTakesTheRenderContextIsParkedInPlaceOfTheFirst) {
    auto engine = make(MPVPlaybackEngine::Configuration{});
    engine->load(url("file:///first.mkv"));
    std::promise<void> open;
    // Blocks the I/O thread, so the strand can't yet take notice of the render context made next.
    asio::post(io.executor(), [gate = open.get_future().share()] { gate.wait(); });
    auto context = engine->makeRenderContext(&noProcAddress, nullptr, nullptr);
    // The context exists now, but the strand hasn't handled it yet. Sending this load directly
    // would let the parked first.mkv follow it and replace it, so it has to take the parked load's
    // place.
    engine->load(url("file:///second.mkv"));
    EXPECT_THAT(fake.commands(), IsEmpty());
    // Must come before settle, which would otherwise wait behind the closed gate.
    open.set_value();
    io.settle();
    EXPECT_THAT(fake.commands(), ElementsAre("loadfile /second.mkv replace"));
}

TEST_F(MPVPlaybackEngineTest, APauseAskedForWhileTheLoadIsParkedGoesOutWithIt) {
    struct Case {
        std::vector<std::function<void(MPVPlaybackEngine&)>> asked;
        const char* pause;
    };
    // A parked load starts out unpaused, so one toggle ends in yes and two end in no. Only the
    // final choice is sent, as a single write, not the steps that led to it.
    const std::vector<Case> cases{
        {{[](MPVPlaybackEngine& e) { e.togglePause(); }}, "pause=yes"},
        {{[](MPVPlaybackEngine& e) { e.togglePause(); }, [](MPVPlaybackEngine& e) { e.togglePause(); }}, "pause=no"},
        {{[](MPVPlaybackEngine& e) { e.pause(); }}, "pause=yes"},
        {{[](MPVPlaybackEngine& e) { e.pause(); }, [](MPVPlaybackEngine& e) { e.play(); }}, "pause=no"},
    };
    for (const auto& c : cases) {
        fake.clear();
        auto engine = make(MPVPlaybackEngine::Configuration{});
        engine->load(url("file:///first.mkv"));
        for (const auto& ask : c.asked) ask(*engine);
        // Nothing may go out yet: the request is only remembered beside the parked load.
        EXPECT_THAT(fake.commands(), IsEmpty());
        EXPECT_THAT(fake.propertyWrites(), IsEmpty());
        engine->makeRenderContext(&noProcAddress, nullptr, nullptr);
        io.settle();
        EXPECT_THAT(fake.commands(), ElementsAre("loadfile /first.mkv replace"));
        EXPECT_THAT(fake.propertyWrites(), ElementsAre(c.pause));
        // Once the file has gone out, pausing is the player's own again.
        engine->togglePause();
        EXPECT_EQ(fake.commands().back(), "cycle pause");
        // Ends this engine before the next round empties and reuses the shared fake.
        engine->shutdown();
    }
    // A new load plays again, whatever was asked before it.
    fake.clear();
    auto engine = make(MPVPlaybackEngine::Configuration{});
    engine->load(url("file:///first.mkv"));
    // This pause belongs to first.mkv and is discarded together with it, which is why the write
    // below says no.
    engine->pause();
    engine->load(url("file:///second.mkv"));
    engine->makeRenderContext(&noProcAddress, nullptr, nullptr);
    io.settle();
    EXPECT_THAT(fake.propertyWrites(), ElementsAre("pause=no"));
}

TEST_F(MPVPlaybackEngineTest, StopDropsAParkedLoad) {
    auto engine = make(MPVPlaybackEngine::Configuration{});
    engine->load(url("file:///first.mkv"));
    engine->stop();
    engine->makeRenderContext(&noProcAddress, nullptr, nullptr);
    io.settle();
    // The stop itself is sent at once, without a render context. Making the context afterwards
    // adds no loadfile, because nothing is parked any more.
    EXPECT_THAT(fake.commands(), ElementsAre("stop"));
}

TEST_F(MPVPlaybackEngineTest, RenderContextFailuresNameTheirCause) {
    auto engine = make(MPVPlaybackEngine::Configuration{});
    fake.renderCreateResult = -1;
    try {
        engine->makeRenderContext(&noProcAddress, nullptr, nullptr);
        FAIL();
    } catch (const MPVPlaybackEngine::EngineError& error) {
        EXPECT_EQ(error.userMessage(), "libmpv failed to initialize: render context: fake failure");
    }
    // The fake has a text for -1 but none for -2, so the message falls back to the bare number.
    fake.renderCreateResult = -2;
    try {
        engine->makeRenderContext(&noProcAddress, nullptr, nullptr);
        FAIL();
    } catch (const MPVPlaybackEngine::EngineError& error) {
        // message() holds only the detail; userMessage() puts "libmpv failed to initialize: " in
        // front of it.
        EXPECT_EQ(error.message(), "render context: mpv error -2");
    }
    engine->shutdown();
    // The fake would still answer -2 here. The different message shows that the shutdown is
    // noticed before libmpv is asked for a context.
    try {
        engine->makeRenderContext(&noProcAddress, nullptr, nullptr);
        FAIL();
    } catch (const MPVPlaybackEngine::EngineError& error) {
        EXPECT_EQ(error.userMessage(), "libmpv failed to initialize: engine is shut down");
    }
}

TEST_F(MPVPlaybackEngineTest, ShutdownFreesTheRenderContextBeforeTheHandleAndOnlyOnce) {
    auto engine = make(MPVPlaybackEngine::Configuration{});
    auto context = engine->makeRenderContext(&noProcAddress, nullptr, nullptr);
    // Drops the calls made during creation, so that the comparison covers the teardown alone.
    fake.clear();
    engine->shutdown();
    engine->shutdown();
    // A render context must be gone before its handle is destroyed. The wakeup callback is cleared
    // before that too, so libmpv can't call into an engine that is going away.
    EXPECT_THAT(fake.calls, ElementsAre("render-free", "wakeup cleared", "destroy"));
    EXPECT_FALSE(context->isLive());
    // The test's pointer outlives the shutdown, so a late free must find the context already freed
    // and make no second call.
    context->free();
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "render-free"), 1);
}

TEST_F(MPVPlaybackEngineTest, TeardownLeavesANewerRenderContextInPlace) {
    auto engine = make(MPVPlaybackEngine::Configuration{});
    auto first = engine->makeRenderContext(&noProcAddress, nullptr, nullptr);
    auto second = engine->makeRenderContext(&noProcAddress, nullptr, nullptr);
    // Releasing has to compare the context it is given with the one the engine holds. If it simply
    // dropped the current one, the shutdown would destroy the handle while the second context was
    // live.
    engine->releaseRenderContext(first);
    first->free();
    // Cleared after the first context's own free, so the render-free seen below can only be the
    // second one's.
    fake.clear();
    engine->shutdown();
    EXPECT_EQ(fake.calls.front(), "render-free");
    EXPECT_FALSE(second->isLive());
}

// A render thread's stand-in: runs what it is handed, in order, until it is closed; `hold` keeps
// it busy (as a frame being drawn would) until `release`.
class OwnerThread {
public:
    OwnerThread() : m_thread(base::startNamedThread("test.owner", [this] { run(); })) {}
    ~OwnerThread() {
        // Closing lets the queue run out before the join. A hold that was never released would
        // keep the join waiting for ever.
        close();
        m_thread.join();
    }
    MPVRenderContext::OwnerThread owner() {
        // The id lets a caller compare its own thread with the owner's. The function captures this
        // object, which must therefore outlive every use of the returned value.
        return {.id = m_thread.get_id(), .post = [this](std::function<void()> work) { return post(std::move(work)); }};
    }
    bool post(std::function<void()> work) {
        {
            std::lock_guard lock(m_mutex);
            // Refused work is reported by false and never run; whoever hands it over must not wait
            // for it.
            if (m_closed) return false;
            m_tasks.push_back(std::move(work));
        }
        m_wake.notify_all();
        return true;
    }
    // Runs `work` there and waits for it.
    void runThere(std::function<void()> work) {
        // The task refers to locals of this call, which is sound because the call waits until it
        // has run. It must not be used after close, nor from the owner thread itself: in both
        // cases the wait would never end.
        std::promise<void> done;
        post([&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }
    void hold() {
        // Works once per object, since asking the same promise for its future a second time
        // throws.
        auto gate = m_gate.get_future().share();
        std::promise<void> held;
        post([gate, &held] {
            held.set_value();
            gate.wait();
        });
        // Returning only when the task is running means it has left the queue, so queued() then
        // counts just the work handed over afterwards.
        held.get_future().wait();
    }
    void release() { m_gate.set_value(); }
    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_wake.notify_all();
    }
    // Counts waiting tasks only; the running one was taken out of the queue before it started.
    std::size_t queued() {
        std::lock_guard lock(m_mutex);
        return m_tasks.size();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closed || !m_tasks.empty(); });
                // Reached with an empty queue only after close, so tasks accepted before closing
                // are still run.
                if (m_tasks.empty()) return;
                task = std::move(m_tasks.front());
                m_tasks.erase(m_tasks.begin());
            }
            // Runs without the lock, so others can post or ask for the queue's length while a task
            // is blocked, and a task may post work itself.
            task();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::function<void()>> m_tasks;
    bool m_closed = false;
    std::promise<void> m_gate;
    // Declared last because its thread enters run() during construction, when the mutex, the
    // condition, the queue and the flag must already exist.
    std::thread m_thread;
};

// libmpv deletes its textures only in the OpenGL context the render context was made with, which
// is current on its render thread alone: a shutdown elsewhere hands the free over to that thread
// and waits for it there, however long the thread is busy, with no time limit to give up at.
TEST_F(MPVPlaybackEngineTest, ShutdownHandsTheFreeToTheOwnerThreadAndWaitsForItThere) {
    // Declared before the engine and so destroyed after it; the context posts to this object when
    // it is freed.
    OwnerThread render;
    auto engine = make(MPVPlaybackEngine::Configuration{});
    std::shared_ptr<MPVRenderContext> context;
    // Created on the owner thread, which is also the one the free must come back to.
    render.runThere([&] { context = engine->makeRenderContext(&noProcAddress, nullptr, nullptr, {}, render.owner()); });
    fake.clear();
    render.hold();
    // Needs a thread of its own, because the call blocks until the owner is released further down.
    std::thread shutdown([&] { engine->shutdown(); });
    // The free waits behind the busy owner; nothing is freed, nor the handle destroyed, meanwhile.
    while (render.queued() == 0) std::this_thread::yield();
    EXPECT_THAT(fake.calls, IsEmpty());
    render.release();
    shutdown.join();
    EXPECT_THAT(fake.calls, ElementsAre("render-free", "wakeup cleared", "destroy"));
    // The shutdown was called from another thread, so this name proves that the free was handed
    // over.
    EXPECT_THAT(fake.threadsOf("render-free"), ElementsAre("test.owner"));
    EXPECT_FALSE(context->isLive());
    context->free();
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "render-free"), 1);
}

// The owner frees the render context itself (its producer stops) while a free handed over to it
// waits in its queue: the waiting caller returns at once, and the handed-over free, run later,
// finds nothing left to free.
TEST_F(MPVPlaybackEngineTest, AFreeHandedOverWhileTheOwnerFreesItselfFreesOnceThere) {
    OwnerThread render;
    auto engine = make(MPVPlaybackEngine::Configuration{});
    std::shared_ptr<MPVRenderContext> context;
    render.runThere([&] { context = engine->makeRenderContext(&noProcAddress, nullptr, nullptr, {}, render.owner()); });
    fake.clear();
    std::promise<void> freedThere;
    auto gate = std::make_shared<std::promise<void>>();
    // Keeps the owner busy until the gate opens and then frees directly. The copied pointer keeps
    // the context alive for this task, and the shared gate keeps the promise alive for both
    // threads that use it.
    render.post([gate, &freedThere, context] {
        gate->get_future().wait();
        context->free();
        freedThere.set_value();
    });
    std::thread caller([&] { context->free(); });
    while (render.queued() == 0) std::this_thread::yield();
    gate->set_value();
    caller.join();
    freedThere.get_future().wait();
    // The render context's own holders go; the one handed over still runs, and frees nothing.
    context.reset();
    // An empty task at the end of the queue: once it has run, everything queued before it has run
    // too, including the handed-over free.
    render.runThere([] {});
    EXPECT_THAT(fake.calls, ElementsAre("render-free"));
    EXPECT_THAT(fake.threadsOf("render-free"), ElementsAre("test.owner"));
    engine->shutdown();
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "render-free"), 1);
}

// An owner that takes no more work has freed its render context first: a free after that returns
// without asking it.
TEST_F(MPVPlaybackEngineTest, AFreeAfterTheOwnerClosedFindsNothingToFree) {
    OwnerThread render;
    auto engine = make(MPVPlaybackEngine::Configuration{});
    std::shared_ptr<MPVRenderContext> context;
    render.runThere([&] {
        context = engine->makeRenderContext(&noProcAddress, nullptr, nullptr, {}, render.owner());
        // Detaching the context from the engine before freeing it means the later shutdown has no
        // context left to deal with.
        engine->releaseRenderContext(context);
        context->free();
    });
    render.close();
    fake.clear();
    context->free();
    engine->shutdown();
    // The record was cleared after the real free, so there must be no render-free here, and
    // neither call may hang on the closed owner.
    EXPECT_THAT(fake.calls, ElementsAre("wakeup cleared", "destroy"));
}

TEST_F(MPVPlaybackEngineTest, CommandsAndPropertyWritesUseTextAndClampTheirValues) {
    auto engine = make();
    // An absolute seek is clamped at zero, so -3 becomes 0.0, while a relative one keeps its sign.
    // Passing false asks for the nearest keyframe instead of an exact position.
    engine->seekTo(-3, false);
    engine->seekTo(30);
    engine->seekBy(-5);
    engine->togglePause();
    engine->screenshot("/tmp/shot.png");
    EXPECT_THAT(fake.commands(),
                ElementsAre("seek 0.0 absolute+keyframes", "seek 30.0 absolute+exact", "seek -5.0 relative+exact",
                            "cycle pause", "screenshot-to-file /tmp/shot.png video"));
    engine->play();
    engine->pause();
    // The volume runs from 0 to 1 and is sent as a percentage: 1.7 is cut to 100.0, -1 to 0.0, and
    // 0.35 becomes 35.0. A NaN goes out as 0.0, so it never reaches libmpv as text.
    engine->setVolume(1.7);
    engine->setVolume(-1);
    engine->setVolume(0.35);
    engine->setVolume(std::nan(""));
    // The speed is held between 0.25 and 4, and a NaN gives the lower limit.
    engine->setSpeed(8);
    engine->setSpeed(0.1);
    engine->setSpeed(std::nan(""));
    engine->selectAudioTrack(2);
    // No track is written as the word "no", since the property takes text.
    engine->selectSubtitleTrack(std::nullopt);
    engine->setSubtitleDelay(0.25);
    engine->setSubtitleDelay(-1.5);
    engine->setSubtitlesRaised(true);
    engine->setSubtitlesRaised(false);
    engine->setMuted(true);
    EXPECT_THAT(fake.propertyWrites(),
                ElementsAre("pause=no", "pause=yes", "volume=100.0", "volume=0.0", "volume=35.0", "volume=0.0",
                            "speed=4.0", "speed=0.25", "speed=0.25", "aid=2", "sid=no", "sub-delay=0.250",
                            "sub-delay=-1.500", "sub-pos=76", "sub-pos=100", "mute=yes"));
}

TEST_F(MPVPlaybackEngineTest, ReadsParseCLocaleNumbersAndStatsFallBack) {
    auto engine = make();
    EXPECT_EQ(engine->displaySize(), std::nullopt);
    const auto empty = engine->stats();
    EXPECT_EQ(empty.videoWidth, std::nullopt);
    EXPECT_EQ(empty.videoHeight, std::nullopt);
    EXPECT_EQ(empty.droppedFrames, 0);
    EXPECT_EQ(empty.decoderDroppedFrames, 0);
    EXPECT_EQ(empty.colorSummary, std::nullopt);

    // A width of zero counts as no size, even though the height is valid.
    fake.properties = {{"video-params/dw", "0"}, {"video-params/dh", "1080"}};
    EXPECT_EQ(engine->displaySize(), std::nullopt);
    // A leading blank makes the number unreadable. The parser doesn't skip it, and one unreadable
    // side leaves the whole size unknown.
    fake.properties = {{"video-params/dw", " 1920"}, {"video-params/dh", "1080"}};
    EXPECT_EQ(engine->displaySize(), std::nullopt);
    // Decimals are accepted for whole numbers and cut off, so a width of 1919.9 gives 1919. The
    // media probe, by contrast, rounds the demuxer's sizes. An empty video-format counts as
    // absent, and the colour summary uses the parts that are known, here the gamma alone.
    fake.properties = {
        {"video-params/dw", "1920.000000"}, {"video-params/dh", "1080"},       {"video-params/w", "1919.9"},
        {"video-params/h", "1080"},         {"hwdec-current", "no"},           {"container-fps", "23.976"},
        {"frame-drop-count", "3"},          {"video-params/gamma", "bt.1886"}, {"video-format", ""}};
    EXPECT_EQ(engine->displaySize(), (VideoSize{1920, 1080}));
    const auto stats = engine->stats();
    EXPECT_EQ(stats.videoWidth, 1919);
    EXPECT_EQ(stats.framesPerSecond, 23.976);
    EXPECT_EQ(stats.droppedFrames, 3);
    EXPECT_EQ(stats.videoFormat, std::nullopt);
    EXPECT_EQ(stats.colorSummary, "bt.1886");
    EXPECT_FALSE(stats.isHardwareDecoding());
}

TEST_F(MPVPlaybackEngineTest, ShutdownEndsTheStreamAndLaterCommandsDoNothing) {
    auto engine = make();
    engine->shutdown();
    // The predicate never matches, so collecting doesn't stop at an event; the empty result shows
    // that none was delivered.
    const auto events = test::collectUntil(io, *engine, [](const PlaybackEvent&) { return false; });
    EXPECT_THAT(events, IsEmpty());
    fake.clear();
    engine->shutdown();
    engine->load(url("file:///a.mkv"));
    engine->setVolume(0.5);
    // Gives the fake a value to return, so the nullopt below shows that the engine refused the
    // read and not that the property was missing.
    fake.properties = {{"volume", "50"}};
    EXPECT_EQ(engine->readProperty("volume"), std::nullopt);
    EXPECT_THAT(fake.calls, IsEmpty());
    EXPECT_EQ(engine->snapshot().state, PlaybackState::loading());
}

// The player window's close: the stream ends and nothing more is sent at once, while the render
// context's free and the handle's destruction go on elsewhere; the application waits for them
// before it goes, and the engine is let go where its events were drained.
TEST_F(MPVPlaybackEngineTest, ShutdownWithoutWaitingEndsTheStreamAtOnceAndTearsDownElsewhere) {
    auto engine = make(MPVPlaybackEngine::Configuration{});
    OwnerThread render;
    std::shared_ptr<MPVRenderContext> context;
    render.runThere([&] { context = engine->makeRenderContext(&noProcAddress, nullptr, nullptr, {}, render.owner()); });
    // Keeps the owner from freeing. If the next call waited for the teardown, the test would stop
    // there, because the release comes later on this same thread.
    render.hold();
    const std::weak_ptr<MPVPlaybackEngine> weak = engine;
    fake.clear();
    engine->shutdownWithoutWaiting();
    fake.properties = {{"volume", "50"}};
    // Reads are refused at once, although the handle can't have been destroyed yet while the owner
    // is held.
    EXPECT_EQ(engine->readProperty("volume"), std::nullopt);
    EXPECT_THAT(test::collectUntil(io, *engine, [](const PlaybackEvent&) { return false; }), IsEmpty());
    // Gives up the test's own reference during the teardown, which must therefore keep alive
    // whatever it still needs.
    engine.reset();

    render.release();
    // Only after this wait may the record be compared, because the teardown writes to it from
    // other threads.
    MPVPlaybackEngine::finishShutdowns();
    EXPECT_THAT(fake.calls, ElementsAre("render-free", "wakeup cleared", "destroy"));
    EXPECT_FALSE(context->isLive());
    std::promise<void> drained;
    // Work posted now runs after what the I/O thread had queued before it, so by then the engine's
    // last reference there is gone.
    asio::post(io.executor(), [&drained] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_TRUE(weak.expired());

    // Once the application has waited for them, a teardown is done in place.
    auto later = make();
    fake.clear();
    later->shutdownWithoutWaiting();
    // Compared with no wait in between, which holds only because this teardown ran inside the
    // call. A headless engine has no render context, hence no render-free.
    EXPECT_THAT(fake.calls, ElementsAre("wakeup cleared", "destroy"));
}

TEST_F(MPVPlaybackEngineTest, CreationFailuresLeaveNothingBehind) {
    fake.failCreate = true;
    try {
        make();
        FAIL();
    } catch (const MPVPlaybackEngine::EngineError& error) {
        EXPECT_EQ(error.kind(), MPVPlaybackEngine::EngineError::Kind::initializationFailed);
        EXPECT_EQ(error.userMessage(), "libmpv failed to initialize: mpv_create returned nil");
    }
    fake.failCreate = false;
    // This time a handle exists when the failure comes, so it has to be destroyed. The wakeup is
    // registered only after a successful start, so none may be left pointing at the failed engine.
    fake.initializeResult = -1;
    try {
        make();
        FAIL();
    } catch (const MPVPlaybackEngine::EngineError& error) {
        EXPECT_EQ(error.userMessage(), "libmpv failed to initialize: fake failure");
    }
    EXPECT_EQ(fake.calls.back(), "destroy");
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "wakeup set"), 0);
}

TEST_F(MPVPlaybackEngineTest, CreationSetsTheCNumericLocaleUnderAGermanOne) {
    // setlocale returns null when the locale isn't installed, and the test is then skipped instead
    // of passing without having checked anything.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
    auto engine = make();
    // A null second argument only asks for the current setting and changes nothing.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // Decimal numbers reach libmpv with a full stop whatever the rest of the locale says.
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), "de_DE.UTF-8");
    // Under German number rules this would be written 0,250, which libmpv wouldn't read as a
    // quarter of a second.
    engine->setSubtitleDelay(0.25);
    EXPECT_EQ(fake.propertyWrites().back(), "sub-delay=0.250");
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Here, before the fake goes: the engine's last holder may otherwise be the io thread.
    engine->shutdown();
}

}  // namespace
}  // namespace pellora::player
