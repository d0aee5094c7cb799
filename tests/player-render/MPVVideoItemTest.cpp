// The video item under a real X server (Xvfb) with Mesa's OpenGL: a parked load starts as soon as
// the item has its engine, before its window has drawn or even been shown, or before any item
// exists when a producer is made with the engine and the item takes it over, and the picture shows
// the right way up.
#include <gtest/gtest.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include "player/mpv/MPVPlaybackEngine.hpp"
#include "player/render/MPVFrameProducer.hpp"
#include "player/render/MPVVideoItem.hpp"
#include "support/PlayerTestSupport.hpp"
#include "support/TempDir.hpp"

namespace pellora::player {
namespace {

bool isRed(QRgb c) { return qRed(c) > 160 && qGreen(c) < 90 && qBlue(c) < 90; }
bool isBlue(QRgb c) { return qBlue(c) > 160 && qRed(c) < 90 && qGreen(c) < 90; }

TEST(MPVVideoItemTest, AParkedLoadStartsBeforeTheWindowIsShownAndThePictureIsTheRightWayUp) {
    ASSERT_TRUE(MPVLibrary::shared().has_value()) << "libmpv2 is not installed";
    static int argc = 1;
    static char name[] = "pellora_player_render_tests";
    static char* argv[] = {name, nullptr};
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    // The toolkit has set the locale from the environment; libmpv needs the C numeric locale.
    ensureNumericCLocale();

    pellora::test::TempDir dir;
    const auto clip = dir / "halves.mp4";
    // Red above blue: a picture drawn upside down shows blue at the top.
    test::ffmpeg(
        "-f lavfi -i color=c=red:s=64x32:d=4:r=10 -f lavfi -i color=c=blue:s=64x32:d=4:r=10 "
        "-filter_complex vstack -c:v libx264 -preset ultrafast -pix_fmt yuv420p",
        clip);

    test::IoThread io;
    MPVPlaybackEngine::Configuration configuration;
    configuration.nullAudio = true;
    configuration.hwdec = "no";
    for (const bool producerFirst : {false, true}) {
        SCOPED_TRACE(producerFirst ? "a producer made with the engine, taken over by the item"
                                   : "the item's own producer");
        auto engine = MPVPlaybackEngine::create(io.executor(), configuration);
        auto window = std::make_unique<QQuickWindow>();
        window->resize(64, 64);
        MPVVideoItem* item = nullptr;
        std::shared_ptr<MPVFrameProducer> prepared;
        const auto makeItem = [&] {
            item = new MPVVideoItem(window->contentItem());
            item->setSize(QSizeF(64, 64));
            item->setEngine(engine, prepared);
        };
        if (producerFirst) {
            prepared = MPVFrameProducer::create(engine, {});
            ASSERT_TRUE(prepared);
        } else {
            makeItem();
        }
        engine->load(fileURL(clip));
        EXPECT_EQ(engine->snapshot().state, PlaybackState::loading());

        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        // libmpv plays into the producer's textures while the window is still hidden.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (engine->snapshot().position > 0.2) loop.quit();
        });
        look.start(20);
        bound.start(30000);
        loop.exec();
        look.stop();
        ASSERT_GT(engine->snapshot().position, 0.2)
            << "the load waited for the window; state " << describe(engine->snapshot().state);
        if (producerFirst) makeItem();

        QImage picture;
        QObject::connect(
            window.get(), &QQuickWindow::frameSwapped, &loop,
            [&] {
                if (picture.isNull() && engine->snapshot().position > 0.5) {
                    picture = window->grabWindow();
                    loop.quit();
                }
            },
            Qt::QueuedConnection);
        window->show();
        bound.start(30000);
        loop.exec();

        ASSERT_FALSE(picture.isNull()) << "no frame after the parked load; state "
                                       << describe(engine->snapshot().state);
        const auto top = picture.pixel(picture.width() / 2, picture.height() / 8);
        const auto bottom = picture.pixel(picture.width() / 2, picture.height() * 7 / 8);
        EXPECT_TRUE(isRed(top)) << std::hex << top;
        EXPECT_TRUE(isBlue(bottom)) << std::hex << bottom;

        // Teardown order: stop, the item (its producer frees the render context), then the engine.
        engine->stop();
        prepared.reset();
        delete item;
        window.reset();
        engine->shutdown();
    }
}

}  // namespace
}  // namespace pellora::player
