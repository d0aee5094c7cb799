// Merging and ordering the releases of a large coordinated search: 10,000 releases from 20
// indexers, where about half are the same torrents seen on several indexers (some by info hash,
// some only by title and size) and a tenth of the titles are not ASCII. Goal: under 20 ms.
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/search/ReleaseDeduplicator.hpp"

namespace {

using pellora::base::Uuid;
using pellora::core::IndexerRelease;
namespace Dedup = pellora::core::ReleaseDeduplicator;

std::vector<IndexerRelease> releases(std::size_t count, const std::vector<Uuid>& indexers) {
    std::mt19937 random(42);
    std::vector<IndexerRelease> out;
    out.reserve(count);
    const std::size_t distinct = count / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t torrent = i < distinct ? i : random() % distinct;
        IndexerRelease r;
        r.indexerID = indexers[i % indexers.size()];
        r.indexerName = "Indexer";
        r.title = torrent % 10 == 0 ? fmt::format("Am\xC3\xA9lie.{}.\xC3\x89\x64ition.1080p.BluRay.x264-GRP", torrent)
                                    : fmt::format("The.Show.Title.S{:02}E{:02}.1080p.WEB-DL.DDP5.1.H.264-GRP",
                                                  torrent / 100, torrent % 100);
        r.guid = fmt::format("https://tracker.test/details/{}", i);
        r.size = static_cast<std::int64_t>(1'000'000'000 + torrent);
        if (torrent % 3 != 0 || i % 2 == 0) r.infoHash = pellora::base::InfoHash::from(fmt::format("{:040x}", torrent));
        if (random() % 8 != 0) r.seeders = static_cast<std::int64_t>(random() % 500);
        r.indexerFlags = {i % 4 == 0 ? "freeleech" : "internal"};
        out.push_back(std::move(r));
    }
    std::shuffle(out.begin(), out.end(), random);
    return out;
}

void BM_DeduplicateAndSort10000(benchmark::State& state) {
    std::vector<Uuid> indexers;
    for (int i = 0; i < 20; ++i) indexers.push_back(Uuid::random());
    const std::vector<IndexerRelease> input = releases(10'000, indexers);
    const Dedup::Priority priority = [&](const Uuid& id) -> std::int64_t { return id == indexers[0] ? 1 : 25; };
    for (auto _ : state) {
        // The caller hands over its own copy; making and freeing it is not part of the work.
        state.PauseTiming();
        std::vector<IndexerRelease> copy = input;
        state.ResumeTiming();
        auto merged = Dedup::deduplicate(std::move(copy), priority);
        auto ordered = Dedup::sortBySeeders(std::move(merged.releases), priority);
        benchmark::DoNotOptimize(ordered);
        state.PauseTiming();
        ordered = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DeduplicateAndSort10000)->Unit(benchmark::kMillisecond);

}  // namespace
