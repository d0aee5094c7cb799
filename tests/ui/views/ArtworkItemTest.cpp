// The artwork item over real images served on loopback: the preview and the image arrive, and an
// item destroyed while its loads are in flight, or before its first run, is never touched again.
#include <chrono>
#include <memory>
#include <thread>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "support/ScriptedHttpServer.hpp"
#include "support/TempDir.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/images/ImagePipeline.hpp"
#include "ui/views/ArtworkItem.hpp"

using namespace pellora;
using ui::ArtworkItem;
using ui::ImagePipeline;

namespace {

std::string jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes.toStdString();
}

struct ArtworkItemLoading : ::testing::Test {
    test::TempDir temp;
    std::string poster = jpeg(600, 900);
    test::ScriptedHttpServer server{[this](const std::string& head) {
        if (test::ScriptedHttpServer::pathOf(head) != "/poster.jpg")
            return test::ScriptedHttpServer::response(404, "", "");
        return test::ScriptedHttpServer::response(200, "Content-Type: image/jpeg\r\n", poster);
    }};
    ImagePipeline pipeline{ImagePipeline::Options{.directory = temp / "Artwork"}};
    QUrl url = QUrl(QString::fromStdString(server.url("/poster.jpg").toString()));
    static constexpr QSizeF kTarget{100, 150};

    ArtworkItemLoading() { ArtworkItem::setPipeline(&pipeline); }
    ~ArtworkItemLoading() override {
        ui::MainContext::drain();
        ArtworkItem::setPipeline(nullptr);
    }

    std::unique_ptr<ArtworkItem> item() const {
        auto made = std::make_unique<ArtworkItem>();
        made->setTargetSize(kTarget);
        made->setUrl(url);
        return made;
    }
    // Runs the main thread's events until `done`, for at most ten seconds.
    template <class Done>
    bool processUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return done();
    }
    // Waits, without running the main thread, until both loads of the item are in memory: their
    // results are then on their way to the main thread.
    bool loadsFinished() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(pipeline.cachedImage(url, {48, 48}) && pipeline.cachedImage(url, kTarget))) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }
};

}  // namespace

TEST_F(ArtworkItemLoading, ARealImageArrivesAndItemsThatLeaveMeanwhileAreNeverTouched) {
    // The first item leaves once the loads it waits on have finished, before it resumes; the second
    // joined the same loads after it, so once the second shows its image the first had its turn.
    auto leaving = item();
    auto staying = item();
    ui::MainContext::drain();
    ASSERT_TRUE(loadsFinished());
    leaving.reset();
    ASSERT_TRUE(processUntil([&] { return staying->showsImage(); }));
    EXPECT_EQ(server.requests(), 2);  // the preview and the image, at their own buckets

    // With the image in memory, an item that leaves before its first run is never run.
    auto early = item();
    early.reset();
    ui::MainContext::drain();
    auto late = item();
    ui::MainContext::drain();
    EXPECT_TRUE(late->showsImage());
    EXPECT_EQ(server.requests(), 2);
}
