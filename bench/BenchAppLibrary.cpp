// The library page's recompute at the sizes a large library reaches: filter, sort (or fuzzy
// match) and selection repair over 10,000 titles, on a catalogue prepared once per title list, as
// a change of the filter, the sort or a keystroke of the query runs it. Goal: at most 10 ms.
//
// And a switch to the Movies page over 10,000 and 50,000 titles of a new title list: the longest
// the main thread is held (the page's set-up, then bringing the result in) against the anchor, the
// whole recompute run on the main thread as it once was, measured alternately in the same run;
// with the wait until the grid is shown. Goal: the main thread held at most 100 ms at 50,000.
// Then a new sort of the grid shown, which replaces every row: the longest the main thread is held
// until the new order shows, against the same anchor.
//
// And the start over 10,000 and 50,000 titles: the longest the main thread is held from the
// model's first title list until its titles list model shows them, against the anchor, the rows
// built on the main thread as the model once did, measured alternately in the same run; with the
// main thread's share of reading the list (stored titles turned into poster items), and its share
// when the steps to the new rows were worked out on it. Goal: at most 100 ms at 50,000.
//
// And mark watched, remove, undo and a refresh of the same size at 50,000 titles: the longest the
// main thread is held until the rows and the page show the change, against the anchor, the whole
// list copied and compared on the main thread. Goal: at most 100 ms.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <asio/strand.hpp>

#include "app/model/AppModel.hpp"
#include "app/model/AppModelFaces.hpp"
#include "app/model/RealLibrary.hpp"
#include "app/model/ViewWork.hpp"
#include "app/screens/library/LibraryRules.hpp"
#include "app/screens/library/LibraryScreenModel.hpp"
#include "base/Preferences.hpp"
#include "base/async/Offload.hpp"
#include "base/async/Task.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/models/LibraryDataSource.hpp"
#include "ui/models/PosterListModel.hpp"

using namespace pellora;
using namespace pellora::app;

namespace {

std::vector<ui::PosterItem> library(std::size_t count) {
    static const char* words[] = {"the",   "long",   "orbit",  "harbour", "lights", "quiet", "meridian", "paper",
                                  "tiger", "north",  "bound",  "salt",    "water",  "glass", "garden",   "ember",
                                  "café",  "amélie", "winter", "signal",  "river",  "stone", "echo",     "crown"};
    std::mt19937 random(7);
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<ui::PosterItem> titles;
    titles.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        QStringList name;
        for (int w = 0, n = 1 + static_cast<int>(random() % 4); w < n; ++w)
            name << QString::fromUtf8(words[random() % std::size(words)]);
        const auto watch = random() % 3 == 0   ? ui::WatchState::watched()
                           : random() % 4 == 0 ? ui::WatchState::inProgress(0.4)
                                               : ui::WatchState::unwatched();
        titles.emplace_back(ui::PosterItem::Fields{
            .id = QString::number(i),
            .kind = random() % 2 ? ui::MediaKind::movie : ui::MediaKind::series,
            .title = name.join(u' '),
            .year = random() % 10 == 0 ? 0 : 1950 + static_cast<std::int64_t>(random() % 75),
            .addedAt = start.addSecs(static_cast<qint64>(random() % 100'000'000)),
            .watch = watch,
            .availability = static_cast<ui::Availability>(random() % 6),
        });
    }
    return titles;
}

void run(benchmark::State& state, const QString& query, LibraryFilter filter, LibrarySort sort) {
    const LibraryCatalogue catalogue(library(static_cast<std::size_t>(state.range(0))));
    std::optional<QString> selection = QStringLiteral("5");
    for (auto _ : state) {
        const auto order = catalogue.visible(ui::MediaKind::movie, query, filter, sort);
        std::vector<QString> ids;
        ids.reserve(order.size());
        for (const std::size_t i : order) ids.push_back(catalogue.titles()[i].id);
        benchmark::DoNotOptimize(repairLibrarySelection(ids, {selection, true}));
    }
}

void BenchAppLibraryTitleSort(benchmark::State& state) { run(state, {}, LibraryFilter::all, LibrarySort::title); }
void BenchAppLibraryYearSortUnwatched(benchmark::State& state) {
    run(state, {}, LibraryFilter::unwatched, LibrarySort::year);
}
void BenchAppLibraryQuery(benchmark::State& state) {
    run(state, QStringLiteral("harb lig"), LibraryFilter::all, LibrarySort::title);
}
// Preparing a new title list: collation keys and the matcher, once per change of the library.
void BenchAppLibraryPrepare(benchmark::State& state) {
    const auto titles = library(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(LibraryCatalogue(titles));
}

// Reads back the list it is given, made off the main thread as the database read makes its own; of
// nothing where the benchmark sets the model's titles itself.
class ListLibrary final : public ui::LibraryDataSource {
public:
    explicit ListLibrary(std::vector<ui::PosterItem> titles) : m_titles(std::move(titles)) {}
    asio::awaitable<std::vector<ui::ShelfModel>> homeShelves() override { co_return std::vector<ui::ShelfModel>{}; }
    asio::awaitable<std::vector<ui::PosterItem>> library() override {
        co_return co_await base::runOffloaded(app::viewWorkExecutor(), [this] { return m_titles; });
    }
    asio::awaitable<std::optional<ui::TitleDetail>> detail(QString) override { co_return std::nullopt; }
    asio::awaitable<std::vector<ui::ActivityItem>> activity() override { co_return std::vector<ui::ActivityItem>{}; }
    base::AsyncQueue<ui::ProgressBatch> progressUpdates() override {
        auto [queue, producer] = base::AsyncQueue<ui::ProgressBatch>::create();
        m_producers.push_back(std::move(producer));
        return std::move(queue);
    }

private:
    const std::vector<ui::PosterItem> m_titles;
    std::vector<base::AsyncQueue<ui::ProgressBatch>::Producer> m_producers;
};

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs the main thread's turns until `done`, and answers the longest turn, `first` included.
template <class Done>
double longestUntil(double first, const Done& done) {
    double longest = first;
    while (!done()) {
        const auto turn = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        ui::MainContext::drain();
        longest = std::max(longest, millisecondsSince(turn));
    }
    return longest;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BenchAppLibrarySwitch(benchmark::State& state) {
    // Read only, never written.
    const auto preferences = std::make_shared<base::Preferences>(std::filesystem::temp_directory_path() /
                                                                 "pellora-bench-library-absent" / "preferences.json");
    app::AppModel model(std::make_shared<ListLibrary>(std::vector<ui::PosterItem>{}), nullptr,
                        {.preferences = preferences, .purgeImages = [] {}});
    const auto titles = library(static_cast<std::size_t>(state.range(0)));
    std::vector<double> held;
    std::vector<double> shown;
    std::vector<double> anchor;
    std::vector<double> ratios;
    std::vector<double> resorted;
    std::vector<double> resortRatios;
    std::vector<double> closed;
    for (auto _ : state) {
        // A new title list, as after a library change: the page prepares its catalogue too.
        model.setTitles(titles);

        auto start = std::chrono::steady_clock::now();
        {
            const LibraryCatalogue catalogue(model.titles());
            std::vector<ui::PosterItem> items;
            for (const std::size_t i :
                 catalogue.visible(ui::MediaKind::movie, {}, LibraryFilter::all, LibrarySort::title))
                items.push_back(catalogue.titles()[i]);
            ui::PosterListModel grid;
            grid.setItems(std::move(items));
            benchmark::DoNotOptimize(grid.count());
        }
        const double synchronous = millisecondsSince(start);

        start = std::chrono::steady_clock::now();
        auto page = std::make_unique<LibraryScreenModel>(libraryTitlesOf(&model), model.preferences(),
                                                         ScreenHost::forModel(model));
        page->setKind(ui::MediaKind::movie);
        double longest = longestUntil(millisecondsSince(start), [&] { return !page->isRecomputing(); });
        shown.push_back(millisecondsSince(start));
        if (page->visible().empty()) state.SkipWithError("the page showed no titles");
        held.push_back(longest);
        anchor.push_back(synchronous);
        ratios.push_back(longest / synchronous);

        start = std::chrono::steady_clock::now();
        page->setSort(LibraryScreenModel::Sort::Year);
        longest = longestUntil(millisecondsSince(start), [&] { return !page->isRecomputing(); });
        resorted.push_back(longest);
        resortRatios.push_back(longest / synchronous);
        // The page goes as the window's page would when the user moves on.
        start = std::chrono::steady_clock::now();
        page.reset();
        closed.push_back(millisecondsSince(start));
    }
    state.counters["main_held_ms"] = median(held);
    state.counters["shown_ms"] = median(shown);
    state.counters["main_recompute_ms"] = median(anchor);
    state.counters["ours_vs_main_recompute"] = median(ratios);
    state.counters["resort_main_held_ms"] = median(resorted);
    state.counters["resort_vs_main_recompute"] = median(resortRatios);
    state.counters["page_closed_ms"] = median(closed);
}

// Mark watched, remove, undo and a refresh that reads back a list of the same size, over a large library
// with the Movies page on screen: the longest the main thread is held from the action until the
// title list's rows and the page have caught up, against the anchor, the whole list copied and
// compared on the main thread, as each of them once did, measured alternately in the same run.
// Goal: at most 100 ms at 50,000.
void BenchAppLibraryActions(benchmark::State& state) {
    const auto preferences = std::make_shared<base::Preferences>(std::filesystem::temp_directory_path() /
                                                                 "pellora-bench-library-absent" / "preferences.json");
    const auto titles = library(static_cast<std::size_t>(state.range(0)));
    app::AppModel model(std::make_shared<ListLibrary>(titles), nullptr,
                        {.preferences = preferences, .purgeImages = [] {}});
    model.setTitles(titles);
    LibraryScreenModel page(libraryTitlesOf(&model), model.preferences(), ScreenHost::forModel(model));
    page.setKind(ui::MediaKind::movie);
    bool rowsChanged = false;
    QObject::connect(model.titlesModel(), &QAbstractItemModel::dataChanged, [&] { rowsChanged = true; });
    QObject::connect(model.titlesModel(), &QAbstractItemModel::rowsRemoved, [&] { rowsChanged = true; });
    QObject::connect(model.titlesModel(), &QAbstractItemModel::rowsInserted, [&] { rowsChanged = true; });
    QObject::connect(model.titlesModel(), &QAbstractItemModel::modelReset, [&] { rowsChanged = true; });
    longestUntil(0, [&] { return !page.isRecomputing() && model.titlesModel()->count() == int(titles.size()); });

    const QString id = titles[titles.size() / 2].id;
    std::vector<double> watched, removed, undone, refreshed, anchor;
    std::vector<double> watchedRatios, removedRatios, undoneRatios, refreshedRatios;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            auto copy = model.titles();
            copy[titles.size() / 2].watch = ui::WatchState::watched();
            benchmark::DoNotOptimize(copy != model.titles());
        }
        const double synchronous = millisecondsSince(start);
        anchor.push_back(synchronous);

        const auto act = [&](const auto& action, std::vector<double>& held, std::vector<double>& ratios) {
            rowsChanged = false;
            const auto begun = std::chrono::steady_clock::now();
            action();
            const double longest =
                longestUntil(millisecondsSince(begun), [&] { return rowsChanged && !page.isRecomputing(); });
            held.push_back(longest);
            ratios.push_back(longest / synchronous);
        };
        const bool wasWatched = model.titles()[titles.size() / 2].watch == ui::WatchState::watched();
        act([&] { model.toggleWatched(!wasWatched, id); }, watched, watchedRatios);
        act([&] { model.removeFromLibrary(id); }, removed, removedRatios);
        act([&] { model.undoRemove(); }, undone, undoneRatios);

        // The source reads back the list as it was before the toggle: one title differs.
        rowsChanged = false;
        start = std::chrono::steady_clock::now();
        auto refresh = base::spawnTask(asio::make_strand(ui::mainExecutor()), model.refreshAfterLibraryChange());
        const double longest = longestUntil(millisecondsSince(start),
                                            [&] { return refresh.isDone() && rowsChanged && !page.isRecomputing(); });
        refreshed.push_back(longest);
        refreshedRatios.push_back(longest / synchronous);
    }
    state.counters["main_copy_compare_ms"] = median(anchor);
    state.counters["watched_main_held_ms"] = median(watched);
    state.counters["watched_vs_main_copy"] = median(watchedRatios);
    state.counters["removed_main_held_ms"] = median(removed);
    state.counters["removed_vs_main_copy"] = median(removedRatios);
    state.counters["undone_main_held_ms"] = median(undone);
    state.counters["undone_vs_main_copy"] = median(undoneRatios);
    state.counters["refresh_main_held_ms"] = median(refreshed);
    state.counters["refresh_vs_main_copy"] = median(refreshedRatios);
}

// The stored titles the database read yields for the same list.
std::vector<core::Title> storedTitles(const std::vector<ui::PosterItem>& items) {
    std::vector<core::Title> titles;
    titles.reserve(items.size());
    for (const ui::PosterItem& item : items) {
        core::Title::Fields fields;
        fields.id = base::Uuid::random();
        fields.kind = item.kind == ui::MediaKind::movie ? core::TitleKind::movie : core::TitleKind::series;
        fields.title = item.title.toStdString();
        if (item.year > 0) fields.year = item.year;
        fields.posterPath = "/poster-" + item.id.toStdString() + ".jpg";
        fields.addedAt = base::dateFromUnixSeconds(static_cast<double>(item.addedAt.toSecsSinceEpoch())).value();
        fields.createdAt = fields.addedAt;
        fields.updatedAt = fields.addedAt;
        titles.push_back(core::Title::make(std::move(fields)));
    }
    return titles;
}

void BenchAppLibraryStart(benchmark::State& state) {
    const auto preferences = std::make_shared<base::Preferences>(std::filesystem::temp_directory_path() /
                                                                 "pellora-bench-library-absent" / "preferences.json");
    const auto titles = library(static_cast<std::size_t>(state.range(0)));
    const auto stored = storedTitles(titles);
    std::vector<double> held;
    std::vector<double> shown;
    std::vector<double> anchor;
    std::vector<double> ratios;
    std::vector<double> converted;
    std::vector<double> asBefore;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            ui::PosterListModel rows;
            rows.setItems(titles);
            benchmark::DoNotOptimize(rows.count());
        }
        const double synchronous = millisecondsSince(start);

        // The main thread's share as it once was: the rows made ahead, the steps to them worked
        // out on the main thread as they are brought in.
        {
            state.PauseTiming();
            ui::PosterListModel rows;
            auto ahead = ui::PosterListModel::prepare(titles, {});
            state.ResumeTiming();
            start = std::chrono::steady_clock::now();
            rows.setPrepared(std::move(ahead));
            asBefore.push_back(millisecondsSince(start));
            state.PauseTiming();
        }
        state.ResumeTiming();

        start = std::chrono::steady_clock::now();
        {
            const RealLibrary::Snapshot snapshot;
            std::vector<ui::PosterItem> items;
            items.reserve(stored.size());
            for (const core::Title& title : stored) items.push_back(RealLibrary::posterItems(title, snapshot));
            benchmark::DoNotOptimize(items.data());
        }
        converted.push_back(millisecondsSince(start));

        state.PauseTiming();
        auto model =
            std::make_unique<app::AppModel>(std::make_shared<ListLibrary>(std::vector<ui::PosterItem>{}), nullptr,
                                            app::AppModelEnvironment{.preferences = preferences, .purgeImages = [] {}});
        auto list = titles;
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        model->setTitles(std::move(list));
        const double longest = longestUntil(
            millisecondsSince(start), [&] { return model->titlesModel()->count() >= static_cast<int>(titles.size()); });
        shown.push_back(millisecondsSince(start));
        held.push_back(longest);
        anchor.push_back(synchronous);
        ratios.push_back(longest / synchronous);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["main_held_ms"] = median(held);
    state.counters["shown_ms"] = median(shown);
    state.counters["main_rows_ms"] = median(anchor);
    state.counters["ours_vs_main_rows"] = median(ratios);
    state.counters["main_read_convert_ms"] = median(converted);
    state.counters["main_steps_as_before_ms"] = median(asBefore);
}

}  // namespace

BENCHMARK(BenchAppLibraryStart)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BenchAppLibrarySwitch)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BenchAppLibraryActions)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BenchAppLibraryTitleSort)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchAppLibraryYearSortUnwatched)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchAppLibraryQuery)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchAppLibraryPrepare)->Arg(10'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const ui::MainContext context;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
