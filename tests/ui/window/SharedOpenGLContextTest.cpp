// The application's shared OpenGL context made on a thread of its own: once installed, it lives on
// the main thread and a window shown afterwards draws in a context that shares with it; it is gone
// again when its owner is.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <QtCore/QDeadlineTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QOpenGLContext>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include "ui/window/SharedOpenGLContext.hpp"

namespace pellora::ui {
namespace {

TEST(SharedOpenGLContextTest, AWindowShownAfterTheInstallSharesItsTexturesThroughIt) {
    static int argc = 1;
    static char name[] = "pellora_player_render_tests";
    static char* argv[] = {name, nullptr};
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    SharedOpenGLContext::prepareApplication();
    QGuiApplication app(argc, argv);
    // Without Qt's setter, Qt makes the context in its constructor and keeps it until its end.
    const bool ours = SharedOpenGLContext::madeInBackground();
    {
        SharedOpenGLContext shared;
        if (ours) {
            EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
        }
        shared.install();
        shared.install();
        QOpenGLContext* global = QOpenGLContext::globalShareContext();
        ASSERT_NE(global, nullptr);
        EXPECT_TRUE(global->isValid());
        EXPECT_EQ(global->thread(), app.thread());

        QQuickWindow window;
        window.resize(64, 64);
        std::atomic<int> sharing{-1};
        QObject::connect(
            &window, &QQuickWindow::beforeRendering, &window,
            [&] {
                auto* context = static_cast<QOpenGLContext*>(
                    window.rendererInterface()->getResource(&window, QSGRendererInterface::OpenGLContextResource));
                sharing = context && QOpenGLContext::areSharing(context, global) ? 1 : 0;
            },
            Qt::DirectConnection);
        window.show();
        const QDeadlineTimer deadline(std::chrono::seconds(20));
        while (sharing < 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_GE(sharing, 0) << "the window never drew";
        EXPECT_EQ(sharing, 1) << "the window's context does not share with the application's";
    }
    if (ours) {
        EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    }
}

}  // namespace
}  // namespace pellora::ui
