#pragma once
// The application model on virtual time: a scripted library data source (answers after an
// optional virtual delay, or fails), a recording service container over a real in-memory
// database, preferences in a temporary folder, and helpers to run the model's coroutines.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>
#include <asio/strand.hpp>

#include "app/model/AppModel.hpp"
#include "base/Error.hpp"
#include "base/Preferences.hpp"
#include "base/async/Task.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "core/records/AppDatabase.hpp"
#include "support/FakeLifecycleEvents.hpp"
#include "support/ScriptedCatalogueServices.hpp"
#include "support/TempDir.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/Scheduler.hpp"

namespace pellora::test {

using namespace std::chrono_literals;

class ScriptedSource final : public ui::LibraryDataSource {
public:
    explicit ScriptedSource(std::shared_ptr<ui::VirtualScheduler> scheduler) : m_scheduler(std::move(scheduler)) {}

    std::vector<ui::PosterItem> titles;
    std::vector<ui::ShelfModel> shelves;
    std::vector<ui::ActivityItem> activityItems;
    bool fails = false;
    // Virtual time every answer takes.
    ui::Scheduler::Duration delay{};
    int libraryCalls = 0;
    int shelfCalls = 0;
    int activityCalls = 0;
    // The titles `detail` finds, by id; with `detailFails` every read throws.
    std::map<QString, ui::TitleDetail> details;
    bool detailFails = false;
    std::vector<QString> detailCalls;

    asio::awaitable<std::vector<ui::ShelfModel>> homeShelves() override {
        ++shelfCalls;
        co_await answer();
        co_return shelves;
    }
    asio::awaitable<std::vector<ui::PosterItem>> library() override {
        ++libraryCalls;
        co_await answer();
        co_return titles;
    }
    asio::awaitable<std::optional<ui::TitleDetail>> detail(QString id) override {
        detailCalls.push_back(id);
        if (detailFails) throw base::Error("The library couldn't be read.");
        const auto found = details.find(id);
        co_return found == details.end() ? std::nullopt : std::optional<ui::TitleDetail>(found->second);
    }
    asio::awaitable<std::vector<ui::ActivityItem>> activity() override {
        ++activityCalls;
        co_await answer();
        co_return activityItems;
    }
    base::AsyncQueue<ui::ProgressBatch> progressUpdates() override {
        auto [queue, producer] = base::AsyncQueue<ui::ProgressBatch>::create();
        m_producers.push_back(std::move(producer));
        return std::move(queue);
    }

private:
    asio::awaitable<void> answer() {
        if (delay > ui::Scheduler::Duration::zero()) co_await m_scheduler->sleep(delay);
        if (fails) throw base::Error("The library couldn't be read.");
    }

    std::shared_ptr<ui::VirtualScheduler> m_scheduler;
    std::vector<base::AsyncQueue<ui::ProgressBatch>::Producer> m_producers;
};

// Records what the model asks of the container; the repositories are real, over an in-memory
// database.
class RecordingServices final : public app::AppModelServices {
public:
    core::AppDatabase database = core::AppDatabase::inMemory();
    core::SqlLibraryRepository repository{database};
    core::SqlWatchStateRepository watchStateRepository{database};

    Announce announce;
    std::function<void()> libraryDidChange;
    std::vector<std::string> calls;
    int starts = 0;
    int libraryChanges = 0;
    // The catalogue; its calls are recorded in `calls` too.
    std::shared_ptr<ScriptedCatalogueServices> catalogueFake = [this] {
        auto fake = std::make_shared<ScriptedCatalogueServices>();
        fake->onCall = [this](const std::string& line) { calls.push_back(line); };
        return fake;
    }();

    void setAnnounce(Announce value) override { announce = std::move(value); }
    void setLibraryDidChange(std::function<void()> value) override { libraryDidChange = std::move(value); }
    // What start-up does besides being recorded, and how long its filling of the library takes
    // (none: the library is filled at once).
    std::function<asio::awaitable<void>()> startWork;
    std::function<asio::awaitable<void>()> fillWork;

    asio::awaitable<void> start() override {
        ++starts;
        calls.push_back("start");
        if (startWork) co_await startWork();
    }
    asio::awaitable<void> libraryFilled() override {
        if (fillWork) co_await fillWork();
    }
    // Records each play as the target's kind, title and numbers: "playSeason <id> 3 -".
    asio::awaitable<void> play(app::PlayTarget target) override {
        const std::string id = target.titleID().upperText();
        if (const auto* episode = std::get_if<app::PlayTarget::Episode>(&target.value)) {
            calls.push_back("playEpisode " + id + " " + std::to_string(episode->season) + " " +
                            std::to_string(episode->episode));
        } else if (const auto* season = std::get_if<app::PlayTarget::Season>(&target.value)) {
            calls.push_back("playSeason " + id + " " + std::to_string(season->season) + " " +
                            (season->startingAt ? std::to_string(*season->startingAt) : std::string("-")));
        } else {
            calls.push_back("playTitle " + id);
        }
        co_return;
    }
    asio::awaitable<void> setWatched(base::Uuid titleId, bool watched) override {
        calls.push_back("setWatched " + titleId.upperText() + (watched ? " true" : " false"));
        co_return;
    }
    void noteLibraryChanged() override {
        ++libraryChanges;
        calls.push_back("noteLibraryChanged");
        if (libraryDidChange) libraryDidChange();
    }
    core::LibraryRepository& library() override { return repository; }
    core::WatchStateRepository& watchStates() override { return watchStateRepository; }
    std::shared_ptr<app::CatalogueServices> catalogue() override { return catalogueFake; }
    // The activity screen's torrent and search operations; none unless a test sets them.
    std::shared_ptr<app::ActivityServices> activityFake;
    std::shared_ptr<app::ActivityServices> activity() override { return activityFake; }
    // The settings window's operations; none unless a test sets them.
    std::shared_ptr<app::SettingsServices> settingsFake;
    std::shared_ptr<app::SettingsServices> settings() override { return settingsFake; }
};

inline ui::PosterItem poster(const QString& id, const QString& title, ui::Availability availability,
                             ui::WatchState watch = ui::WatchState::unwatched(),
                             ui::MediaKind kind = ui::MediaKind::movie) {
    return ui::PosterItem({.id = id, .kind = kind, .title = title, .watch = watch, .availability = availability});
}

inline ui::ActivityItem activityItem(const char* id, ui::ActivityPhase phase, double fraction) {
    ui::ActivityItem item;
    item.id = QString::fromUtf8(id);
    item.title = item.id;
    item.phase = phase;
    item.fraction = fraction;
    item.totalSeconds = 60;
    item.bytesPerSecond = 1000;
    return item;
}

inline QString uuidText(const base::Uuid& id) { return QString::fromStdString(id.upperText()); }

struct AppModelFixture : ::testing::Test {
    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>(scheduler);
    std::shared_ptr<RecordingServices> services;
    pellora::test::FakeLifecycleEvents events;
    pellora::test::TempDir folder;
    std::vector<std::string> arguments;
    std::shared_ptr<base::Preferences> preferences;
    std::unique_ptr<app::AppModel> model;

    ~AppModelFixture() override {
        model.reset();
        ui::MainContext::drain();
    }

    app::AppModelEnvironment environment() {
        if (!preferences) {
            preferences = std::make_shared<base::Preferences>(folder.path() / "preferences.json", arguments);
        }
        return app::AppModelEnvironment{
            .scheduler = scheduler, .preferences = preferences, .lifecycleEvents = &events, .purgeImages = [] {}};
    }

    // The model over the scripted source, with the recording container unless `withServices` is false.
    app::AppModel& make(bool withServices = true) {
        if (withServices && !services) services = std::make_shared<RecordingServices>();
        model = std::make_unique<app::AppModel>(source, withServices ? services : nullptr, environment());
        return *model;
    }

    template <class T>
    base::Task<T> spawn(asio::awaitable<T> work) {
        return base::spawnTask(asio::make_strand(ui::mainExecutor()), std::move(work));
    }

    // Runs what is due now on the main thread without moving time.
    void settle() { scheduler->runDue(); }

    // Runs `work` to its end on virtual time.
    template <class T>
    void run(asio::awaitable<T> work) {
        auto task = spawn(std::move(work));
        settle();
        for (int i = 0; i < 1000 && !task.isDone(); ++i) scheduler->advance(100ms);
        ASSERT_TRUE(task.isDone());
        if (auto error = task.error()) std::rethrow_exception(error);
    }

    // Waits for work on the database's threads, running the main thread's events meanwhile.
    template <class Predicate>
    bool pumpUntil(Predicate done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 30000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            ui::MainContext::drain();
        }
        return true;
    }
};

}  // namespace pellora::test
