// A Qt Quick window's updates under the threaded render loop (Xvfb, Mesa's OpenGL) while its
// render thread is held inside a frame: the main thread is not made to wait for that frame, and
// what it asked for is drawn once the frame is out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include "ui/window/FramePacing.hpp"

namespace pellora::ui {
namespace {

template <class Condition>
bool processUntil(Condition done) {
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(FramePacingTest, AnUpdateAskedForDuringASlowFrameWaitsForItsEndInsteadOfHoldingTheMainThread) {
    static int argc = 1;
    static char name[] = "pellora_player_render_tests";
    static char* argv[] = {name, nullptr};
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);

    QQuickWindow window;
    window.resize(64, 64);
    auto* pacing = new FramePacing(window);
    std::atomic<int> frames{0};
    std::atomic<bool> holdNext{false};
    std::atomic<bool> onMainThread{false};
    QSemaphore entered;
    QSemaphore leave;
    QObject::connect(
        &window, &QQuickWindow::beforeRendering, &window,
        [&] {
            onMainThread = QThread::currentThread() == app.thread();
            if (!holdNext.exchange(false)) return;
            entered.release();
            // Bounded, so that a main thread that did wait fails the test instead of hanging it.
            leave.tryAcquire(1, 10000);
        },
        Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; }, Qt::DirectConnection);

    window.show();
    ASSERT_TRUE(processUntil([&] { return frames > 0; })) << "the window never drew";
    if (onMainThread) GTEST_SKIP() << "Qt Quick draws on the main thread here: nothing to pace";

    holdNext = true;
    window.setColor(Qt::red);
    ASSERT_TRUE(processUntil([&] { return entered.tryAcquire(); })) << "the render thread never started the frame";
    const int before = frames;

    // The frame is still being drawn: the next request is held, and the main thread goes on.
    window.setColor(Qt::blue);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(processUntil([&] { return pacing->holding(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    EXPECT_EQ(frames, before);

    // Once the frame is out, what was held is drawn.
    leave.release();
    ASSERT_TRUE(processUntil([&] { return frames >= before + 2 && !pacing->holding(); }));
    EXPECT_EQ(window.color(), QColor(Qt::blue));
}

}  // namespace
}  // namespace pellora::ui
