// The library page's recompute at the sizes a large library reaches: filter, sort (or fuzzy
// match) and selection repair over 10,000 titles, on a catalogue prepared once per title list, as
// a change of the filter, the sort or a keystroke of the query runs it. Goal: at most 10 ms.
#include <random>
#include <string>
#include <vector>

#include <QDateTime>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include "app/screens/library/LibraryRules.hpp"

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

}  // namespace

BENCHMARK(BenchAppLibraryTitleSort)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchAppLibraryYearSortUnwatched)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchAppLibraryQuery)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchAppLibraryPrepare)->Arg(10'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
