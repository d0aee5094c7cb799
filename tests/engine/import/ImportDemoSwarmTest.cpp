// End to end: the demo swarm seeds its film over loopback, a client session downloads it, and the
// importer probes the real file with FFmpeg and places it in the library.

#include <gtest/gtest.h>

#include "base/async/Clock.hpp"
#include "base/async/Race.hpp"
#include "core/import/FfmpegMediaProbe.hpp"
#include "engine/demo/DemoSwarm.hpp"
#include "engine/import/ImportTestSupport.hpp"
#include "support/DemoTestSupport.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {
namespace {

namespace fs = std::filesystem;

// The order matters: the swarm must be seeding before the client joins, and the client must have
// finished and shut down before the importer reads the file.
TEST(ImportDemoSwarmTest, ImportsTheFilmTheSwarmSeeded) {
    test::Pool pool;
    pellora::test::TempDir swarmDir;
    // A tiny picture, ten frames a second and two seconds of film keep the real encoding and
    // transfer short.
    const DemoSwarm::Options options{.episodeSeconds = 1.5,
                                     .movieSeconds = 2,
                                     .width = 160,
                                     .height = 90,
                                     .includeDeadRelease = false,
                                     .clipSource = DemoSwarm::GenerateClips{},
                                     .searchLatency = 0,
                                     .framesPerSecond = 10};
    const auto swarm = pool.await(DemoSwarm::start(pool.executor(), swarmDir.path(), options));
    // The iterator points into the swarm's own list, so the swarm has to stay alive for as long as
    // film is used.
    const auto film = std::find_if(swarm->releases().begin(), swarm->releases().end(),
                                   [](const DemoRelease& r) { return r.kind == DemoRelease::Kind::movie; });
    ASSERT_NE(film, swarm->releases().end());

    test::ImportRig rig;
    fs::create_directories(rig.downloads());
    auto client = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
    auto fetch = [&]() -> asio::awaitable<void> {
        // Taken before the magnet is added, so that a quick finish can't slip by before anyone
        // listens.
        auto events = client->events();
        const auto id = co_await client->addMagnet(film->magnet, rig.downloads().string());
        base::SteadyClock clock;
        auto finished = [&]() -> asio::awaitable<void> {
            for (;;) {
                const auto event = co_await events.next();
                // An empty event means the stream has ended. Throwing here keeps the loop from
                // waiting for a finish that can't come.
                if (!event) throw std::runtime_error("the client session ended");
                if (const auto* done = std::get_if<torrent::events::Finished>(&*event); done && done->torrent == id)
                    co_return;
            }
        };
        // Turns a stalled transfer into a failure after 60 seconds instead of a test that hangs.
        co_await base::withTimeout(clock, std::chrono::seconds(60), finished(),
                                   std::make_exception_ptr(std::runtime_error("the download did not finish")));
        co_await client->shutdown();
    };
    pool.await(fetch());

    // The real probe, and a film of two seconds.
    auto probe = std::make_shared<core::FfmpegMediaProbe>();
    // The film lasts two seconds, so the minimum is lowered to let it through. The coordinator
    // below reads the configuration through a callback.
    rig.configuration.minimumDurationSeconds = 1;
    // A second coordinator beside the rig's own, sharing its database and folders but using
    // FFmpeg. Its callbacks refer to the rig, which must outlive it.
    auto coordinator = ImportCoordinator::create(
        rig.database, probe, [&] { return rig.root(); }, [&] { return rig.configuration; });
    const core::Title reel = rig.addMovie("Pellora Demo Reel", 2026);
    const std::string path = film->title + ".mp4";
    const auto events = pellora::test::runToEnd(coordinator->process(core::CompletedDownload(
        film->infoHash, rig.downloads().string(), film->title, std::nullopt,
        {core::CompletedFile{path, base::FileIndex{0}, film->size, core::ImportTarget::movie(reel.id)}})));
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].kind, ImportCoordinatorEvent::Kind::imported) << events[0].reason;
    EXPECT_TRUE(events[0].path.ends_with("Pellora Demo Reel (2026)/Pellora Demo Reel (2026).mp4")) << events[0].path;
    // Compares the bytes, so a truncated or altered copy would be noticed.
    EXPECT_EQ(base::readFile(events[0].path), base::readFile(rig.downloads() / path));
    const auto files = rig.rows<core::MediaFile>();
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files[0].mediaInfo);
    EXPECT_EQ(files[0].mediaInfo->videoCodec, "avc1");
    EXPECT_EQ(files[0].mediaInfo->width, 160);
    // The picture is only 160 pixels wide, so 720p can't come from its size; it is taken from the
    // release name.
    EXPECT_EQ(files[0].qualityName, "720p WEB-DL");
    pool.await(swarm->stop());
}

}  // namespace
}  // namespace pellora::engine
