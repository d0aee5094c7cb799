// The frame producer's thread under a real X server (Xvfb) with Mesa's OpenGL, over a recording
// stand-in for libmpv that can hold a frame in the middle of its drawing: how the render context
// goes when the engine shuts down during a frame or the producer is retired during one, that no
// client call is made on the producer's thread, and that libmpv hears of a swap only once a window
// has put the frame on the screen.
#include <future>
#include <memory>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include "player/mpv/MPVPlaybackEngine.hpp"
#include "player/render/MPVFrameProducer.hpp"
#include "player/render/MPVVideoItem.hpp"
#include "player/support/FakeMpv.hpp"
#include "support/PlayerTestSupport.hpp"

namespace pellora::player {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;

class MPVFrameProducerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "pellora_player_render_tests";
        static char* argv[] = {name, nullptr};
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        s_app = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete s_app;
        s_app = nullptr;
    }

    std::shared_ptr<MPVPlaybackEngine> make() {
        return MPVPlaybackEngine::create(io.executor(), MPVPlaybackEngine::Configuration{}, test::fakeLibrary(fake));
    }

    // Holds the next frame inside libmpv's render until `release`; `held` is ready once it is there.
    void holdNextFrame() {
        auto gate = m_gate.get_future().share();
        auto held = std::make_shared<std::promise<void>>();
        m_held = held->get_future();
        std::lock_guard lock(fake.mutex);
        fake.duringRender = [gate, held, once = std::make_shared<std::once_flag>()] {
            std::call_once(*once, [&] {
                held->set_value();
                gate.wait();
            });
        };
    }
    void waitUntilHeld() { m_held.wait(); }
    void release() { m_gate.set_value(); }

    // Runs the event loop until `done`, or for at most 30 s (a hang's guard).
    static bool spinUntil(const std::function<bool()>& done) {
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (done()) loop.quit();
        });
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        look.start(5);
        bound.start(30000);
        if (!done()) loop.exec();
        return done();
    }

    static QGuiApplication* s_app;
    test::IoThread io;
    test::FakeMpv fake;

private:
    std::promise<void> m_gate;
    std::future<void> m_held;
};

QGuiApplication* MPVFrameProducerTest::s_app = nullptr;

TEST_F(MPVFrameProducerTest, AnEngineShutdownDuringAFrameFreesOnTheProducerThreadOnceTheFrameIsDone) {
    auto engine = make();
    engine->load(fileURL("/media/harbor.mkv"));
    holdNextFrame();
    auto producer = MPVFrameProducer::create(engine, {});
    ASSERT_TRUE(producer);
    producer->setSize({32, 32});
    waitUntilHeld();
    io.settle();

    std::thread shutdown([&] { engine->shutdown(); });
    release();
    shutdown.join();
    // The parked load went out from the engine's strand; the producer's own thread (named) made no
    // client call, drew, and freed the render context before the handle went.
    EXPECT_THAT(fake.threadsOf("command"), ElementsAre("test.io"));
    EXPECT_THAT(fake.threadsOf("set"), Each("test.io"));
    EXPECT_THAT(fake.threadsOf("render-"), ElementsAre("pellora.mpv-gl", "pellora.mpv-gl"));
    EXPECT_EQ(fake.renderThread, "pellora.mpv-gl");
    const auto& calls = fake.calls;
    const auto freed = std::find(calls.begin(), calls.end(), "render-free");
    ASSERT_NE(freed, calls.end());
    EXPECT_LT(freed, std::find(calls.begin(), calls.end(), "destroy"));
    EXPECT_EQ(producer->drawnFrames(), 1u);
    producer.reset();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "render-free"), 1);
}

TEST_F(MPVFrameProducerTest, AProducerRetiredDuringAFrameFreesOnItsThreadWhileItIsStillHeld) {
    auto engine = make();
    holdNextFrame();
    auto producer = MPVFrameProducer::create(engine, {});
    producer->setSize({32, 32});
    waitUntilHeld();
    producer->retire();
    release();
    // Freed without the holder letting go, as for a node of a hidden window that draws no more.
    ASSERT_TRUE(fake.waitForCall("render-free"));
    EXPECT_THAT(fake.threadsOf("render-free"), ElementsAre("pellora.mpv-gl"));
    EXPECT_EQ(fake.renders, 1);
    engine->shutdown();
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "render-free"), 1);
    producer.reset();
}

// The player makes its producer before libmpv is loaded, and the thread that makes the engine gives
// it over: the render context is made then, on the producer's thread, and the parked load goes out.
TEST_F(MPVFrameProducerTest, AProducerMadeBeforeItsEngineDrawsItOnceAnotherThreadAttachesIt) {
    auto producer = MPVFrameProducer::create({});
    ASSERT_TRUE(producer);
    EXPECT_FALSE(producer->engine());
    producer->setSize({32, 32});
    std::shared_ptr<MPVPlaybackEngine> engine;
    std::thread maker([&] {
        engine = make();
        engine->load(fileURL("/media/harbor.mkv"));
        producer->attach(engine);
    });
    maker.join();
    EXPECT_EQ(producer->engine(), engine);
    ASSERT_TRUE(fake.waitForCall("render-create"));
    // Sent from the engine's strand once the context is made, a moment after it.
    ASSERT_TRUE(fake.waitForCall("command loadfile /media/harbor.mkv replace"));
    io.settle();
    EXPECT_THAT(fake.commands(), ElementsAre("loadfile /media/harbor.mkv replace"));
    EXPECT_THAT(fake.threadsOf("render-create"), ElementsAre("pellora.mpv-gl"));
    producer.reset();
    engine->shutdown();
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "render-free"), 1);

    // Dropped before any engine came: the thread ends without one.
    auto waiting = MPVFrameProducer::create({});
    waiting.reset();
}

// libmpv times its frames by the swaps it is told of: a frame drawn for a window that does not show
// it (a hidden one) is never reported; one the window swaps onto the screen is, once.
TEST_F(MPVFrameProducerTest, ASwapIsReportedWhenTheWindowShowsTheFrameNotWhenItIsDrawn) {
    auto engine = make();
    auto producer = MPVFrameProducer::create(engine, {});
    auto window = std::make_unique<QQuickWindow>();
    window->resize(32, 32);
    auto* item = new MPVVideoItem(window->contentItem());
    item->setSize(QSizeF(32, 32));
    item->setEngine(engine, producer);
    ASSERT_TRUE(spinUntil([&] { return producer->drawnFrames() >= 1; }));
    EXPECT_EQ(producer->reportedSwaps(), 0u);
    EXPECT_EQ(fake.swapReports, 0);

    window->show();
    EXPECT_TRUE(spinUntil([&] { return producer->reportedSwaps() >= 1; }));
    EXPECT_LE(producer->reportedSwaps(), producer->drawnFrames());
    {
        std::lock_guard lock(fake.mutex);
        EXPECT_EQ(static_cast<std::uint64_t>(fake.swapReports), producer->reportedSwaps());
    }

    delete item;
    window.reset();
    producer.reset();
    engine->shutdown();
}

}  // namespace
}  // namespace pellora::player
