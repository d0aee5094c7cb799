// A start, a play and a quit of the application as the program runs them, headless: the model over
// the service container in demo mode, started, following download progress as a view does, playing
// the demo series' first episode to ready, then the event loop's end and the program's teardown.
// Under AddressSanitizer (scripts/test) a task or a worker left behind what it uses shows here.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/model/AppModel.hpp"
#include "app/model/ContainerServices.hpp"
#include "app/services/AppServices.hpp"
#include "app/shell/AppLifetime.hpp"
#include "base/Preferences.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "support/PlaybackFakes.hpp"
#include "support/PrivateSessionBus.hpp"
#include "support/ServicesTestSupport.hpp"
#include "ui/Scheduler.hpp"
#include "ui/images/ImagePipeline.hpp"
#include "ui/progress/DownloadTracker.hpp"

namespace pellora::app {
namespace {

using namespace std::chrono_literals;
using test::runOnMain;

// The names of this process's threads.
std::multiset<std::string> threadNames() {
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

TEST(AppQuit, AStartAPlayAndAQuitLeaveNoTaskOrWorkerBehindWhatItUses) {
    test::ServicesSandbox sandbox;
    base::Preferences::setStandard(std::make_shared<base::Preferences>(
        sandbox.root() / "preferences.json",
        std::vector<std::string>{"-demoSwarm", "true", "-tmdbFixtures", "true", "-demoEpisodeSeconds", "4"}));
    test::FakePresenter presenter;
    {
        AppLifetime lifetime;
        AppModelEnvironment environment;
        auto scheduler = std::make_shared<ui::QtScheduler>();
        environment.scheduler = scheduler;
        lifetime.setModel(makeAppModel(std::move(environment), [&](ContainerOptions options) {
            return buildLiveLibrary(std::move(options), scheduler, &presenter);
        }));
        AppModel& model = *lifetime.model();
        ASSERT_TRUE(model.services()) << "the container couldn't be built";
        runOnMain(model.start(), 300s);
        // A view that shows progress follows the downloads.
        model.tracker()->acquire();

        auto& services = *model.services();
        const auto series = runOnMain(services.library().titles(core::LibraryFilter{.kind = core::TitleKind::series}));
        ASSERT_EQ(series.size(), 1u);
        runOnMain(services.play(PlayTarget::episode(series[0].id, 1, 1)), 300s);
        ASSERT_EQ(presenter.requests.size(), 1u);
        auto feed = presenter.last().statusUpdates;
        ASSERT_TRUE(feed);
        const bool ready = runOnMain(
            [](std::shared_ptr<PlayerStatusFeed> feed) -> asio::awaitable<bool> {
                while (auto status = co_await feed->next()) {
                    if (status->kind() == ui::PlayerBufferingStatus::Kind::ready) co_return true;
                    if (status->kind() == ui::PlayerBufferingStatus::Kind::failed) co_return false;
                }
                co_return false;
            }(feed),
            240s);
        EXPECT_TRUE(ready);

        // Artwork is decoded on the pipeline's workers, which live until the quit.
        const auto poster = sandbox.root() / "poster.png";
        QImage picture(1200, 1800, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QString::fromStdString(poster.string())));
        auto decode = base::spawnTask(
            ui::mainExecutor(),
            ui::ImagePipeline::shared().image(ui::ImagePipeline::localFileUrl(poster), QSizeF(600, 900)));
        ASSERT_TRUE(test::pumpUntil([&] { return decode.isDone(); }, 60s));
        EXPECT_TRUE(threadNames().contains("pellora.image"));

        // The event loop's end, as Ctrl+Q brings it: the container's bounded shutdown runs.
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        lifetime.quit();
        for (const char* pool : {"pellora.image", "pellora.views", "pellora.release"})
            EXPECT_FALSE(threadNames().contains(pool)) << pool << " still runs after the quit";
    }
    base::Preferences::setStandard(nullptr);
}

}  // namespace
}  // namespace pellora::app
