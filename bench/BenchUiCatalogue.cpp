// The user interface's hot paths: a type-ahead keystroke over the whole library, decoding posters
// at their display bucket, and one batch of live progress over many boxes.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "ui/images/ImagePipeline.hpp"
#include "ui/progress/DownloadTracker.hpp"
#include "ui/search/FuzzyIndex.hpp"

using namespace pellora::ui;

namespace {

// Made-up titles of two to five words, some with diacritics, the same for every run.
std::vector<std::string> titles(std::size_t count) {
    static const char* words[] = {"the",    "long",   "orbit",         "harbour",     "lights", "quiet",  "meridian",
                                  "paper",  "tigers", "north",         "bound",       "salt",   "water",  "glass",
                                  "garden", "ember",  "street",        "low",         "tide",   "winter", "signal",
                                  "cinder", "ash",    "am\xC3\xA9lie", "caf\xC3\xA9", "night",  "city",   "river",
                                  "stone",  "echo",   "crown",         "of",          "and",    "last",   "first",
                                  "red",    "blue",   "silent",        "empire",      "return", "story"};
    // The fixed seed and plain remainders keep the titles the same on every platform, since the
    // standard fixes this generator's output but not that of its distributions. One more or one
    // fewer draw changes all the titles after it.
    std::mt19937 random(42);
    std::vector<std::string> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int n = 2 + static_cast<int>(random() % 4);
        std::string title;
        for (int w = 0; w < n; ++w) {
            if (w) title += ' ';
            title += words[random() % std::size(words)];
        }
        // About one title in five ends in a year, from 1950 to 2024 (1950 + 0 to 74).
        if (random() % 5 == 0) title += " " + std::to_string(1950 + random() % 75);
        list.push_back(std::move(title));
    }
    return list;
}

// One keystroke: the query typed so far, searched again from scratch, 50 best kept. The queries
// cycle through every prefix of a few typed words.
void BenchUiFuzzyKeystroke(benchmark::State& state) {
    // The index is filled before the timed loop, so only searching is measured; the title count
    // comes from the Arg values at the registration.
    FuzzyMatcher matcher;
    for (const std::string& title : titles(static_cast<std::size_t>(state.range(0)))) matcher.add(title);
    std::vector<std::string> queries;
    // Besides an exact phrase, the queries drop letters ("harbr", "wntr sgnl") or the accent
    // ("amelie" for "amélie"), so matching has to be tolerant. Prefixes start at one letter, which
    // gives 14 + 12 + 6 + 9 = 41 queries and no empty one.
    for (const std::string typed : {"the long orbit", "harbr lights", "amelie", "wntr sgnl"}) {
        for (std::size_t n = 1; n <= typed.size(); ++n) queries.push_back(typed.substr(0, n));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(matcher.search(queries[next], 50));
        // Wraps after the last query, so the reported time is a mean over short and long prefixes,
        // not the cost of one particular query.
        next = (next + 1) % queries.size();
    }
    state.SetLabel("per keystroke");
}
BENCHMARK(BenchUiFuzzyKeystroke)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// 200 different 1000 × 1500 JPEG posters decoded at bucket 512, as a grid asks for them.
void BenchUiDecodePosters(benchmark::State& state) {
    // Drawing and encoding happen once, before the timed loop, which then sees only the finished
    // JPEG bytes.
    std::vector<QByteArray> posters;
    for (int i = 0; i < 200; ++i) {
        QImage image(1000, 1500, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1000, 1500);
        // The hues repeat after 100 posters, so posters 0 and 100 have the same gradient; the
        // offset i in the lines drawn below still makes their pictures differ.
        gradient.setColorAt(0, QColor::fromHsvF(static_cast<float>(i % 100) / 100.0f, 0.6f, 0.9f));
        gradient.setColorAt(1, QColor::fromHsvF(static_cast<float>((i + 37) % 100) / 100.0f, 0.8f, 0.3f));
        painter.fillRect(image.rect(), gradient);
        painter.setPen(Qt::white);
        for (int line = 0; line < 40; ++line) painter.drawLine(0, line * 37 + i, 1000, line * 41);
        // Painting has to end before the writer reads the image.
        painter.end();
        QByteArray bytes;
        // The buffer writes through a pointer to bytes, so bytes is declared first and outlives
        // it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        writer.write(image);
        posters.push_back(bytes);
    }
    for (auto _ : state) {
        for (const QByteArray& bytes : posters) {
            auto image = ImagePipeline::decode(bytes, 512);
            if (!image) state.SkipWithError("a poster did not decode");
            benchmark::DoNotOptimize(image);
        }
    }
    // The 200 must match the number of posters built above, or the items per second would no
    // longer mean posters per second.
    state.SetItemsProcessed(state.iterations() * 200);
    state.SetLabel("200 posters");
}
BENCHMARK(BenchUiDecodePosters)->Unit(benchmark::kMillisecond);

// Gives the tracker a data source to be constructed with, in which each request completes at once
// with an empty result. Progress reaches the tracker through the benchmark's own calls to seed
// instead.
class NoSource final : public LibraryDataSource {
public:
    asio::awaitable<std::vector<ShelfModel>> homeShelves() override { co_return std::vector<ShelfModel>{}; }
    asio::awaitable<std::vector<PosterItem>> library() override { co_return std::vector<PosterItem>{}; }
    asio::awaitable<std::optional<TitleDetail>> detail(QString) override { co_return std::nullopt; }
    asio::awaitable<std::vector<ActivityItem>> activity() override { co_return std::vector<ActivityItem>{}; }
    pellora::base::AsyncQueue<ProgressBatch> progressUpdates() override {
        // Only the first half of the created pair is returned; the other is destroyed at the end
        // of this statement.
        return pellora::base::AsyncQueue<ProgressBatch>::create().first;
    }
};

// 2,000 boxes; each batch names 500 of them: every fraction moves, one in five rates changes and
// the estimates stay, so only 600 of the 1,500 fields notify. Signals are counted per batch.
void BenchUiTrackerBatch(benchmark::State& state) {
    DownloadTracker tracker(std::make_shared<NoSource>(), nullptr);
    ProgressBatch all;
    for (int i = 0; i < 2000; ++i) all.push_back({QStringLiteral("id-%1").arg(i), 0.0, 60.0, 1000.0});
    // Seeding all ids before the timed loop means the batches update known boxes, and that the box
    // pointers looked up below exist before signals are connected to them.
    tracker.seed(all);
    long signalsSeen = 0;
    for (const ProgressUpdate& update : all) {
        ProgressBox* box = tracker.box(update.id);
        QObject::connect(box, &ProgressBox::fractionChanged, [&] { ++signalsSeen; });
        QObject::connect(box, &ProgressBox::etaSecondsChanged, [&] { ++signalsSeen; });
        QObject::connect(box, &ProgressBox::bytesPerSecondChanged, [&] { ++signalsSeen; });
    }
    // Connected after the first seeding, so the 2,000 initial boxes are not counted; a figure
    // above zero means the signal fired during the batches.
    long generations = 0;
    QObject::connect(&tracker, &DownloadTracker::boxGenerationChanged, [&] { ++generations; });
    ProgressBatch batch;
    // Every fourth id, from id-0 to id-1996, so a batch is spread over the whole set and names
    // only seeded boxes.
    for (int i = 0; i < 500; ++i) batch.push_back({QStringLiteral("id-%1").arg(i * 4), 0.0, 60.0, 1000.0});
    double step = 0;
    for (auto _ : state) {
        // Preparing the batch is kept out of the measured time, which covers the seed call alone.
        state.PauseTiming();
        // The step grows with each batch, so a box is never handed the fraction it got the time
        // before; an unchanged value would give it nothing to notify.
        step += 0.0001;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            batch[i].fraction = step;
            // In the first batch, position 5 (id-20) goes to fraction 0.0001 and rate 1000.0001,
            // while position 6 (id-24) gets the new fraction but keeps its rate of 1000.
            if (i % 5 == 0) batch[i].bytesPerSecond = 1000.0 + step;
        }
        state.ResumeTiming();
        tracker.seed(batch);
    }
    // With one signal per changed field this comes to 500 fractions + 100 rates = 600; a higher
    // figure means that unchanged fields notify too.
    state.counters["signals/batch"] = static_cast<double>(signalsSeen) / static_cast<double>(state.iterations());
    state.counters["new boxes"] = static_cast<double>(generations);
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BenchUiTrackerBatch)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): no other thread runs yet.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The constructor chooses the platform plugin, so the variable must be set before it. The 0
    // passed to setenv leaves a platform already chosen in the environment in place.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Qt and the benchmark library have each taken their own arguments out of argv by now, so
    // whatever is left is unknown and ends the run before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
