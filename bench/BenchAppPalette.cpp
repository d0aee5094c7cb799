// The command palette over a large library: rebuilding its index of the twelve commands and
// 10,000 titles (each time the palette opens or a catalogue answer arrives; goal at most 16 ms),
// and ranking one keystroke's query over it (goal at most 3 ms).
#include <random>
#include <vector>

#include <QGuiApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "app/overlays/palette/PaletteEntries.hpp"

using namespace pellora;
using namespace pellora::app;

namespace {

// A fixed seed and plain remainders give the same titles on every run, since the output of mt19937
// is set by the C++ standard while that of its distributions is not.
std::vector<ui::PosterItem> paletteLibrary(std::size_t count) {
    static const char* words[] = {"the",   "long",   "orbit",  "harbour", "lights", "quiet", "meridian", "paper",
                                  "tiger", "north",  "bound",  "salt",    "water",  "glass", "garden",   "ember",
                                  "café",  "amélie", "winter", "signal",  "river",  "stone", "echo",     "crown"};
    std::mt19937 random(11);
    std::vector<ui::PosterItem> titles;
    titles.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        QStringList name;
        // The count is drawn once, in the loop's first clause, so a title has 1 to 4 words: a
        // remainder of 3 gives four.
        for (int w = 0, n = 1 + static_cast<int>(random() % 4); w < n; ++w)
            name << QString::fromUtf8(words[random() % std::size(words)]);
        // Braced initialisers are evaluated in the order written, so the kind is drawn before the
        // year. Adding, dropping or moving a draw changes every title after it, and timings no
        // longer compare with earlier runs.
        titles.emplace_back(ui::PosterItem::Fields{
            .id = QString::number(i),
            .kind = random() % 2 ? ui::MediaKind::movie : ui::MediaKind::series,
            .title = name.join(u' '),
            .year = 1950 + static_cast<std::int64_t>(random() % 75),
            .availability = ui::Availability::local,
        });
    }
    return titles;
}

// The ids start with "movie:", so none equals a library id, which is a bare number.
std::vector<BrowseHit> paletteHits() {
    std::vector<BrowseHit> hits;
    for (int i = 0; i < 20; ++i) {
        hits.push_back(BrowseHit{ui::PosterItem(
            {.id = QStringLiteral("movie:%1").arg(i), .title = QStringLiteral("Harbour Lights %1").arg(i)})});
    }
    return hits;
}

void BenchAppPaletteRebuild(benchmark::State& state) {
    const auto titles = paletteLibrary(static_cast<std::size_t>(state.range(0)));
    const auto hits = paletteHits();
    // Entries and index are both rebuilt in each pass, so the time covers the two steps and the
    // freeing of their results; making the titles and hits stays outside.
    for (auto _ : state) benchmark::DoNotOptimize(paletteIndex(paletteEntries(titles, hits)));
}

void BenchAppPaletteKeystroke(benchmark::State& state) {
    const auto index = paletteIndex(paletteEntries(paletteLibrary(static_cast<std::size_t>(state.range(0))), {}));
    // One letter, longer prefixes, two partial words and the start of a command-like phrase, so
    // that no single query shape decides the result.
    const QString queries[] = {QStringLiteral("h"), QStringLiteral("ha"), QStringLiteral("harb"),
                               QStringLiteral("harb lig"), QStringLiteral("go to mov")};
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(paletteResults(index, queries[next]));
        // Steps 0 to 4 and back to 0, so the reported time is an average over the five queries,
        // not the cost of the slowest.
        next = (next + 1) % std::size(queries);
    }
}

}  // namespace

BENCHMARK(BenchAppPaletteRebuild)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BenchAppPaletteKeystroke)->Arg(10'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin as it is
    // constructed; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
